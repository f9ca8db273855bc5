#pragma once
// One GFP channel's received statistics, filled by the module: eight frame
// and byte counters keyed by EGfpChannelCounterTypeRx, the header and
// payload FCS errors keyed by EGfpChannelErrorTypeRx and the LOCS and
// reserved CMF alarms keyed by EGfpChannelAlarmTypeRx. The payload FCS
// error and the reserved CMF alarm are counted and reported but not
// tracked: they raise no summary alarm and log no event.
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_counted_statistic.h"

inline constexpr LayerMember kGfpSignalStatisticRxMembers[] = {
    Error("ErrorTHecCorrectable", 0), Error("ErrorEHecCorrectable", 1), Error("ErrorPFcs", 2),
    Alarm("AlarmLocs", 0),            Alarm("AlarmReservedCmf", 1),
};
static_assert(CheckLayerMembers(kGfpSignalStatisticRxMembers));
inline constexpr const char* kGfpSignalCountersRx[] = {
    "CounterClientDataFrame", "CounterClientDataByte",   "CounterDataByte",        "CounterClientMgtFrame",
    "CounterClientMgtByte",   "CounterReservedPtiFrame", "CounterReservedPtiByte", "CounterPfiMismatch",
};

class DbGfpSignalStatisticRx : public GfpCountedStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kGfpSignalStatisticRxMembers;
    explicit DbGfpSignalStatisticRx(const DbObjectIdentifier& identifier);

    // The tracked ones alone: those the summary and the test log walk.
    const Alarms& GetAlarms() const override { return tracked_alarms_; }
    const Errors& GetErrors() const override { return tracked_errors_; }
    // The untracked ones too.
    void SetDefaults() override;
    void ResetToAbsent() override;

private:
    DbData<ErrorContainer>& Fcs() const;
    DbData<AlarmContainer>& ReservedCmf() const;

    Alarms tracked_alarms_;
    Errors tracked_errors_;
};
