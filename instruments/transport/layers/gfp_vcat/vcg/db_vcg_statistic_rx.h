#pragma once
// The receive group's statistics, filled by the module: the maximum
// differential delay, its fastest and slowest members and the reference
// member, each name with a status flag that says it is known, and the six
// group alarms, of which only the loss of alignment is tracked.
#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kVcgStatisticRxMembers[] = {
    Plain<std::uint32_t>("MaximumDifferentialDelay"),
    Text("FastestDifferentialDelayMember", ""),
    Text("SlowestDifferentialDelayMember", ""),
    Text("DiffDelayReferenceMember", ""),
    Plain<bool>("FastestDifferentialDelayMemberStatus"),
    Plain<bool>("SlowestDifferentialDelayMemberStatus"),
    Plain<bool>("DiffDelayReferenceMemberStatus"),
    Alarm("AlarmLoa", 0),
    Alarm("AlarmPathSummary", 1),
    Alarm("AlarmLomSummary", 2),
    Alarm("AlarmOom1Summary", 3),
    Alarm("AlarmOom2Summary", 4),
    Alarm("AlarmSqmSummary", 5),
};
static_assert(CheckLayerMembers(kVcgStatisticRxMembers));

class DbVcgStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kVcgStatisticRxMembers;

    explicit DbVcgStatisticRx(const DbObjectIdentifier& identifier);
};
