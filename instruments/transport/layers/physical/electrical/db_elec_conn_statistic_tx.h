#pragma once
// What the electrical connector's transmitter reports: whether a signal
// leaves its output. It keeps no alarm and no error.
#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kElecConnStatisticTxMembers[] = {Plain<bool>("OutputStatus", 0)};
static_assert(CheckLayerMembers(kElecConnStatisticTxMembers));

class DbElecConnStatisticTx final : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kElecConnStatisticTxMembers;
    explicit DbElecConnStatisticTx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {}
};
