#pragma once
// What the electrical connector's receiver measures: the input's presence,
// its rate (64-bit bit/s, exact bounds), power and amplitude, LOS and
// frequency alarms, BPV (code violation) and EXZ errors. The nominal rate
// is 0 until the first reset and survives a reset to absent.
#include <cstdint>

#include "instruments/transport/layers/common/layer_statistic.h"
#include "instruments/transport/layers/physical/electrical/wide_range_members.h"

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

class DbElecConnStatisticRx final : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kElecConnStatisticRxMembers;

    explicit DbElecConnStatisticRx(const DbObjectIdentifier& identifier)
        : LayerStatistic(kMembers, identifier), wide_(kElecConnStatisticRxWide, *this) {}

    void SetDefaults() override {
        wide_.Reset();
        LayerStatistic::SetDefaults();
    }
    // The measurements; the input status and the nominal rate stay.
    void ResetToAbsent() override {
        wide_.ResetToAbsent();
        Get(LayerMemberOf<DbDataValidRange<double>>(kMembers, "PowerLevel")).Set(0);
        Get(LayerMemberOf<DbDataValidRange<double>>(kMembers, "Amplitude")).Set(0);
        LayerStatistic::ResetToAbsent();
    }
    const WideRangeMembers& Wide() const { return wide_; }

private:
    WideRangeMembers wide_;
};
