#pragma once
// The regenerator section alarms (LOF, SEF, TIM) and B1 errors the module
// measures, keyed by their type-library values, and the J0 trace it
// receives with its format and validity.
#include <cstdint>

#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr double kRsTraceFormats[] = {0, 1};
inline constexpr LayerMember kRsStatisticRxMembers[] = {
    Text("Trace", ""),
    Set<std::uint8_t>("TraceFormat", kRsTraceFormats, 1),
    Plain<bool>("TraceValidityStatus", 0),
    Alarm("AlarmLof", 0),
    Alarm("AlarmSef", 1),
    Alarm("AlarmTim", 2),
    Error("ErrorB1", 0),
};
static_assert(CheckLayerMembers(kRsStatisticRxMembers));

class DbRsStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kRsStatisticRxMembers;
    explicit DbRsStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {}
};
