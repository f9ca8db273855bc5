#pragma once
// The pointer a high-order path transmitter sends, and whether the module
// is injecting a pointer adjustment (1) or not (any other value). The
// module owns both; the host sets the progress on its copy when a client
// sends an adjustment, and the defaults leave the progress alone.
#include <cstdint>

#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kPtrStatisticTxMembers[] = {
    Plain<std::uint16_t>("CurrentPointerValue"),
    Kept(Plain<std::uint32_t>("InjectionInProgress")),
};
static_assert(CheckLayerMembers(kPtrStatisticTxMembers));

class DbPtrStatisticTx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kPtrStatisticTxMembers;

    explicit DbPtrStatisticTx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {}

    DbData<std::uint32_t>& InjectionInProgress() const {
        return Get(LayerMemberOf<DbData<std::uint32_t>>(kMembers, "InjectionInProgress"));
    }
    // Stored unchecked on this copy until the module's next update.
    void SetInjectionInProgress(std::uint32_t progress) {
        InjectionInProgress().SetValue(progress);
        AutoUpdate();
    }
    void ResetToAbsent() override {
        Get(LayerMemberOf<DbData<std::uint16_t>>(kMembers, "CurrentPointerValue")).Set(0);
        AutoUpdate();
        DbBaseStatistic::ResetToAbsent();
    }
};
