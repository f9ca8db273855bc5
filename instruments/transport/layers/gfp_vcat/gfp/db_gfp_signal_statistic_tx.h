#pragma once
// One GFP channel's transmitted counters, filled by the module: five frame
// and byte counters keyed by EGfpChannelCounterTypeTx.
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_counted_statistic.h"

inline constexpr const char* kGfpSignalCountersTx[] = {
    "CounterClientDataFrame", "CounterClientDataByte", "CounterDataByte", "CounterClientMgtFrame",
    "CounterClientMgtByte",
};

class DbGfpSignalStatisticTx : public GfpCountedStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = {};
    explicit DbGfpSignalStatisticTx(const DbObjectIdentifier& identifier)
        : GfpCountedStatistic(kMembers, kGfpSignalCountersTx, identifier) {}
};
