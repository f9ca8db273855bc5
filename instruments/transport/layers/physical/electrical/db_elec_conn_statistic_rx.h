#pragma once
// What the electrical connector's receiver measures: the input's presence,
// its rate (64-bit bit/s, exact bounds), power and amplitude, LOS and
// frequency alarms, BPV (code violation) and EXZ errors. The nominal rate
// is 0 until the first reset and survives a reset to absent.
#include <cstdint>

#include "instruments/transport/layers/physical/electrical/physical_statistic_rx.h"

inline constexpr LayerMember kElecConnStatisticRxMembers[] = {
    Plain<bool>("InputStatus", 0),
    Range<double>("PowerLevel", -4096.0, 4096.0, 0),
    Range<double>("Amplitude", -4096.0, 4096.0, 0),
    Alarm("AlarmLos", 0),
    Alarm("AlarmFrequency", 1),
    Error("ErrorBpv", 0),
    Error("ErrorExz", 1),
};
static_assert(CheckLayerMembers(kElecConnStatisticRxMembers));
inline constexpr WideRange kElecConnStatisticRxWide[] = {
    {"Frequency", false, 0, kWideMaximum, 0},
    {"NominalFrequency", false, 0, kWideMaximum, 1544000, true},
    {"FrequencyOffset", true, -kWideMaximum, kWideMaximum, 0},
    {"FrequencyPositiveOffset", false, 0, kWideMaximum, 0},
    {"FrequencyNegativeOffset", true, -kWideMaximum, 0, 0},
};

class DbElecConnStatisticRx final : public PhysicalStatisticRx {
public:
    static constexpr std::span<const LayerMember> kMembers = kElecConnStatisticRxMembers;

    explicit DbElecConnStatisticRx(const DbObjectIdentifier& identifier)
        : PhysicalStatisticRx(kMembers, kElecConnStatisticRxWide, identifier) {}
};
