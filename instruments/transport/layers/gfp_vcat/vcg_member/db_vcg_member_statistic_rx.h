#pragma once
// The receive member's statistics, filled by the module: its differential
// delay to the group's reference member, the SQ it accepts, its multiframe
// indicator, the hardware's loss of alignment, the path alarms that affect
// it, and its five alarms, of which the path summary is not tracked.
#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kVcgMemberStatisticRxMembers[] = {
    Plain<std::uint32_t>("DifferentialDelay"),
    Plain<bool>("AlarmLoaHardware"),
    Plain<bool>("AffectingPathAlarms"),
    Plain<std::uint32_t>("AcceptedSequenceIndicator", 1),
    Kept(Plain<std::uint32_t>("Mfi")),
    Alarm("AlarmLom", 0),
    Alarm("AlarmOom1", 1),
    Alarm("AlarmOom2", 2),
    Alarm("AlarmSqm", 3),
    Alarm("AlarmPathSummary", 4),
};
static_assert(CheckLayerMembers(kVcgMemberStatisticRxMembers));

class DbVcgMemberStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kVcgMemberStatisticRxMembers;

    explicit DbVcgMemberStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {
        Get(LayerMemberOf<DbData<AlarmContainer>>(kMembers, "AlarmPathSummary")).GetModifiableValue().SetTracking(false);
        SetDefaults();
    }
};
