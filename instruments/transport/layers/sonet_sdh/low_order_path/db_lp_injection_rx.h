#pragma once
// What the low-order path receiver expects: the J2 trace of each format,
// the V5 signal label, and the switches of TIM and PLM monitoring.
#include <cstdint>

#include "instruments/transport/layers/common/layer_settings.h"

inline constexpr LayerMember kLpInjectionRxMembers[] = {
    // The controller gives the formats and the labels, 1 to 6.
    Set<std::uint8_t>("ExpectedTraceFormat", {}, 0),
    Plain<bool>("TimMonitoringStatus", 0),
    Set<std::uint8_t>("PathSignalLabel", {}, 1),
    Plain<bool>("PlmMonitoringStatus", 0),
    Text("ExpectedTrace16", "", LayerMap::Trace, 0),
    Text("ExpectedTrace64", "", LayerMap::Trace, 1),
};
static_assert(CheckLayerMembers(kLpInjectionRxMembers));

class DbLpInjectionRx : public LayerOwnDefaults {
public:
    static constexpr std::span<const LayerMember> kMembers = kLpInjectionRxMembers;

    explicit DbLpInjectionRx(const DbObjectIdentifier& identifier) : LayerOwnDefaults(kMembers, identifier) {}

    // Unchecked, for the layer below (0 included); sent.
    void SetPathSignalLabel(std::uint8_t label) {
        Get(LayerMemberOf<DbDataValidList<std::uint8_t>>(kMembers, "PathSignalLabel")).SetValue(label);
        AutoUpdate();
    }
};
