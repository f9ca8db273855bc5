#pragma once
// What the regenerator section receiver expects: the J0 section trace of
// each format and the switch of trace-identifier-mismatch monitoring. The
// injection members of the base travel, but this layer uses none of them,
// and its defaults leave them alone.
#include <cstdint>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"

inline constexpr LayerMember kRsInjectionRxMembers[] = {
    // The controller gives the formats.
    Set<std::uint8_t>("ExpectedTraceFormat", {}, 0),
    Plain<bool>("TimMonitoringStatus", 0),
    Text("ExpectedTrace16", "", LayerMap::Trace, 0),
    Text("ExpectedTrace64", "", LayerMap::Trace, 1),
};
static_assert(CheckLayerMembers(kRsInjectionRxMembers));

class DbRsInjectionRx : public LayerRecord<DbBaseInjection> {
public:
    static constexpr std::span<const LayerMember> kMembers = kRsInjectionRxMembers;

    explicit DbRsInjectionRx(const DbObjectIdentifier& identifier)
        : LayerRecord(kMembers, identifier, true, true) {
        DbRsInjectionRx::SetDefaults();
    }
    void SetDefaults() override { ResetDescribed(); }
};
