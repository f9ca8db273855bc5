#pragma once
// The GFP-F adapter receiver's statistics, filled by the module: the
// frames it discards.
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_counted_statistic.h"

inline constexpr const char* kGfpFAdapterCountersRx[] = {"CounterDiscardedFrame"};

class DbGfpFAdapterStatisticRx : public GfpCountedStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = {};
    explicit DbGfpFAdapterStatisticRx(const DbObjectIdentifier& identifier)
        : GfpCountedStatistic(kMembers, kGfpFAdapterCountersRx, identifier) {}
};
