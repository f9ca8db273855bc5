#pragma once
// What the optical connector's receiver measures: the input's presence,
// the line rate and its offsets (64-bit bit/s, exact bounds; the negative
// offsets reach -(2^63 - 1), not -2^63), the received power in dBm, and
// the loss-of-signal and frequency alarms. The nominal rate is 0 until the
// first reset, STM-16's after it, and survives a reset to absent as the
// input status does.
#include <cstdint>

#include "instruments/transport/layers/physical/electrical/physical_statistic_rx.h"

inline constexpr LayerMember kOpConnStatisticRxMembers[] = {
    Plain<bool>("InputStatus", 0),
    Range<double>("PowerLevel", -100.0, 100.0, 0),
    Alarm("AlarmLos", 0),
    Alarm("AlarmFrequency", 1),
};
static_assert(CheckLayerMembers(kOpConnStatisticRxMembers));
inline constexpr std::int64_t kStm16Rate = 2488320000;
inline constexpr WideRange kOpConnStatisticRxWide[] = {
    {"Frequency", false, 0, kWideMaximum, 0},
    {"NominalFrequency", false, 0, kWideMaximum, kStm16Rate, true},
    {"FrequencyOffset", true, -kWideMaximum, kWideMaximum, 0},
    {"FrequencyPositiveOffset", false, 0, kWideMaximum, 0},
    {"FrequencyNegativeOffset", true, -kWideMaximum, 0, 0},
};

class DbOpConnStatisticRx final : public PhysicalStatisticRx {
public:
    static constexpr std::span<const LayerMember> kMembers = kOpConnStatisticRxMembers;

    explicit DbOpConnStatisticRx(const DbObjectIdentifier& identifier)
        : PhysicalStatisticRx(kMembers, kOpConnStatisticRxWide, identifier) {}
};
