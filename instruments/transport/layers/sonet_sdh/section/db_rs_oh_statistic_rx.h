#pragma once
// The nine regenerator section overhead bytes one timeslot receives, keyed
// by ERegeneratorSectionOhByte.
#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kRsOhStatisticRxMembers[] = {
    OhByte("OhByteA1", 0), OhByte("OhByteA2", 1), OhByte("OhByteJ0Z0", 2),
    OhByte("OhByteB1", 3), OhByte("OhByteE1", 4), OhByte("OhByteF1", 5),
    OhByte("OhByteD1", 6), OhByte("OhByteD2", 7), OhByte("OhByteD3", 8),
};
static_assert(CheckLayerMembers(kRsOhStatisticRxMembers));

class DbRsOhStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kRsOhStatisticRxMembers;
    explicit DbRsOhStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {}
};
