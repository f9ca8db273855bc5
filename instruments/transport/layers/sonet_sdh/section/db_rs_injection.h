#pragma once
// The regenerator section's error and alarm injection and the J0 section
// trace the module transmits.
#include <cstdint>

#include "instruments/transport/layers/common/layer_traced_injection.h"

inline constexpr LayerMember kRsInjectionMembers[] = {
    // The controller gives the formats.
    Set<std::uint8_t>("TraceFormat", {}, 0),
    Plain<bool>("TraceStatus", 0),
    Text("Trace16", "QUOR SONET/SDH", LayerMap::Trace, 0),
    Text("Trace64", "QUOR SONET/SDH Analyzer Section/RS trace test message", LayerMap::Trace, 1),
};
static_assert(CheckLayerMembers(kRsInjectionMembers));

// The traces, format and status of the table, and every type 0, by default.
class DbRsInjection : public LayerTracedInjection {
public:
    static constexpr std::span<const LayerMember> kMembers = kRsInjectionMembers;

    explicit DbRsInjection(const DbObjectIdentifier& identifier)
        : LayerTracedInjection(kMembers, identifier, "DbRsInjection") {}

    QUOR_LAYER_MEMBER(DbData<bool>, TraceStatus)
};
