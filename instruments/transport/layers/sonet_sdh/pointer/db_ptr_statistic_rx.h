#pragma once
// The pointer a high-order path receiver sees, as the module measures it:
// the pointer value now received, the cumulative offset, the alarm that
// makes pointer results meaningless, and four event counters keyed 0 to 3
// (increments, decrements, pointers with a new data flag, normal new data
// flags). The counters are untracked, so a counter that is Present never
// raises the summary alarm.
#include <cstdint>

#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kPtrStatisticRxMembers[] = {
    Plain<std::uint16_t>("CurrentPointerValue"),
    Plain<std::int32_t>("CumulativePointerOffset"),
    Plain<bool>("RestrictiveAlarm"),
    Error("PointerIncrementCount", 0),
    Error("PointerDecrementCount", 1),
    Error("NewDataFlagCount", 2),
    Error("NormalNewDataFlagCount", 3),
};
static_assert(CheckLayerMembers(kPtrStatisticRxMembers));

class DbPtrStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kPtrStatisticRxMembers;

    explicit DbPtrStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {
        for (const auto& [key, counter] : GetErrors()) counter->GetModifiableValue().SetTracking(false);
    }

    DbData<bool>& RestrictiveAlarm() const { return Get(LayerMemberOf<DbData<bool>>(kMembers, "RestrictiveAlarm")); }

    // The pointer and its offset to 0, the counters Absent; the restrictive
    // alarm is the module's and stays.
    void ResetToAbsent() override {
        Get(LayerMemberOf<DbData<std::uint16_t>>(kMembers, "CurrentPointerValue")).Set(0);
        AutoUpdate();
        Get(LayerMemberOf<DbData<std::int32_t>>(kMembers, "CumulativePointerOffset")).Set(0);
        AutoUpdate();
        DbBaseStatistic::ResetToAbsent();
    }
};
