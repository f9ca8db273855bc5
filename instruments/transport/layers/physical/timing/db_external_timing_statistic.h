#pragma once
// The external timing statistics: on receive the LOS, LOF, AIS and
// frequency alarms with the measured and nominal rates (64-bit bit/s,
// exact bounds; the nominal rate 0 until the first reset); on transmit
// the loss-of-clock alarm.
#include "instruments/transport/layers/common/layer_statistic.h"
#include "instruments/transport/layers/physical/electrical/wide_range_members.h"

inline constexpr LayerMember kExternalTimingStatisticRxMembers[] = {
    Alarm("AlarmLos", 0),
    Alarm("AlarmLof", 1),
    Alarm("AlarmAis", 2),
    Alarm("AlarmFrequency", 3),
};
static_assert(CheckLayerMembers(kExternalTimingStatisticRxMembers));
inline constexpr WideRange kExternalTimingStatisticRxWide[] = {
    {"Frequency", false, 0, kWideMaximum, 0},
    {"NominalFrequency", false, 0, kWideMaximum, 2048000},
    {"FrequencyOffset", true, -kWideMaximum, kWideMaximum, 0},
};

class DbExternalTimingStatisticRx final : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kExternalTimingStatisticRxMembers;

    explicit DbExternalTimingStatisticRx(const DbObjectIdentifier& identifier)
        : LayerStatistic(kMembers, identifier), wide_(kExternalTimingStatisticRxWide, *this) {}
    void SetDefaults() override {
        LayerStatistic::SetDefaults();
        wide_.Reset();
    }
    const WideRangeMembers& Wide() const { return wide_; }

private:
    WideRangeMembers wide_;
};

inline constexpr LayerMember kExternalTimingStatisticTxMembers[] = {Alarm("AlarmLoc", 0)};
static_assert(CheckLayerMembers(kExternalTimingStatisticTxMembers));

class DbExternalTimingStatisticTx final : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kExternalTimingStatisticTxMembers;
    explicit DbExternalTimingStatisticTx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {}
};
