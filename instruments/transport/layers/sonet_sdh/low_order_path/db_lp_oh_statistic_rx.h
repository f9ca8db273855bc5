/*
 * Describes the received low-order overhead bytes as a table, from which the LayerStatistic base
 * builds the record.
 */
#pragma once
// The four low-order overhead bytes the receiver reads, keyed by
// ELowOrderOhByte.
#include "instruments/transport/layers/common/layer_statistic.h"

// Keys 0 to 3 name the same bytes as in the transmitter's table, kLpOhInjectionMembers.
inline constexpr LayerMember kLpOhStatisticRxMembers[] = {
    OhByte("OhByteV5", 0), OhByte("OhByteJ2", 1), OhByte("OhByteZ6N2", 2), OhByte("OhByteZ7Z4", 3)};
static_assert(CheckLayerMembers(kLpOhStatisticRxMembers));

class DbLpOhStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kLpOhStatisticRxMembers;
    explicit DbLpOhStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {}
};
