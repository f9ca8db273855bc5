#pragma once
// The GFP frame stream's received statistics, filled by the module: the
// LFD alarm, the header and payload FCS errors keyed by EGfpErrorTypeRx
// (key 4 travels as "ErrorPFcs"), sixteen frame and byte counters keyed by
// EGfpCounterTypeRx and the two percentages.
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_counted_statistic.h"

inline constexpr LayerMember kGfpGlobalStatisticRxMembers[] = {
    Alarm("AlarmLfd", 0),
    Plain<double>("BandwidthUsage"),
    Plain<double>("MappingEfficiency"),
    Error("ErrorCHecCorrectable", 0),
    Error("ErrorCHecUncorrectable", 1),
    Error("ErrorTHecUncorrectable", 2),
    Error("ErrorEHecUncorrectable", 3),
    Error("ErrorPFcs", 4),
};
static_assert(CheckLayerMembers(kGfpGlobalStatisticRxMembers));
inline constexpr const char* kGfpGlobalCountersRx[] = {
    "CounterTotalFrame",      "CounterTotalByte",           "CounterIdleFrame",     "CounterReservedControlFrame",
    "CounterInvalidFrame",    "CounterClientDataFrame",     "CounterClientDataByte", "CounterDataByte",
    "CounterClientMgtFrame",  "CounterClientMgtByte",       "CounterReservedPtiFrame", "CounterReservedPtiByte",
    "CounterUpiMismatch",     "CounterExiMismatch",         "CounterCidMismatch",   "CounterDiscardedFrame",
};

class DbGfpGlobalStatisticRx : public GfpCountedStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kGfpGlobalStatisticRxMembers;
    explicit DbGfpGlobalStatisticRx(const DbObjectIdentifier& identifier)
        : GfpCountedStatistic(kMembers, kGfpGlobalCountersRx, identifier) {}
};
