#pragma once
// The received pattern's loss of sequence synchronisation and bit errors,
// keyed by their type-library values.
#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kPatternStatisticRxMembers[] = {Alarm("AlarmLss", 0), Error("ErrorBitError", 0)};
static_assert(CheckLayerMembers(kPatternStatisticRxMembers));

class DbPatternStatisticRx final : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kPatternStatisticRxMembers;
    explicit DbPatternStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {}
};
