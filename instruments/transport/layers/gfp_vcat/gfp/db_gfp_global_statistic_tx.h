#pragma once
// The GFP frame stream's transmitted statistics, filled by the module:
// eight frame and byte counters keyed by EGfpCounterTypeTx, the two
// percentages and the event that ends a manual error injection.
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_counted_statistic.h"

inline constexpr LayerMember kGfpGlobalStatisticTxMembers[] = {
    Plain<double>("BandwidthUsage"),
    Plain<double>("MappingEfficiency"),
    Event("ManualErrorInjectionDoneEvent", 1),
};
static_assert(CheckLayerMembers(kGfpGlobalStatisticTxMembers));
inline constexpr const char* kGfpGlobalCountersTx[] = {
    "CounterTotalFrame",      "CounterTotalByte", "CounterIdleFrame",      "CounterClientDataFrame",
    "CounterClientDataByte",  "CounterDataByte",  "CounterClientMgtFrame", "CounterClientMgtByte",
};

class DbGfpGlobalStatisticTx : public GfpCountedStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kGfpGlobalStatisticTxMembers;
    explicit DbGfpGlobalStatisticTx(const DbObjectIdentifier& identifier)
        : GfpCountedStatistic(kMembers, kGfpGlobalCountersTx, identifier) {}
};
