#pragma once
// The GFP-F adapter transmitter's statistics, filled by the module: the
// packets it discards.
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_counted_statistic.h"

inline constexpr const char* kGfpFAdapterCountersTx[] = {"CounterDiscardedPacket"};

class DbGfpFAdapterStatisticTx : public GfpCountedStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = {};
    explicit DbGfpFAdapterStatisticTx(const DbObjectIdentifier& identifier)
        : GfpCountedStatistic(kMembers, kGfpFAdapterCountersTx, identifier) {}
};
