#pragma once
// The nine regenerator section overhead bytes one timeslot receives, keyed
// by ERegeneratorSectionOhByte.
#include "instruments/transport/layers/common/layer_statistic.h"
#include "instruments/transport/layers/sonet_sdh/section/section_overhead.h"

inline constexpr auto kRsOhStatisticRxMembers = LayerRowsNamed(kRsOhBytes, OhByte("", 0));
static_assert(CheckLayerMembers(kRsOhStatisticRxMembers));

class DbRsOhStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kRsOhStatisticRxMembers;
    explicit DbRsOhStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {}
};
