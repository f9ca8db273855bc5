#pragma once
// The regenerator section receiver "SdhRsRx" (26): what it expects (the J0
// trace and TIM monitoring), its statistics, the received overhead of 48
// timeslots, each with its controller and its COM object, and the error
// performance record of G.829 at the near end. The statistics list holds
// the overhead records before the section's own, the error performance
// record after them.
#include "instruments/transport/test_case/state/sctrl_facts.h"
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/common/layer_expected_trace_com.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/common/layer_settings.h"
#include "instruments/transport/layers/common/layer_statistic.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/sonet_sdh/section/section_application.h"
#include "instruments/transport/layers/epms/epms_part.h"

// What the receiver expects: the J0 section trace of each format and the
// switch of trace-identifier-mismatch monitoring.
inline constexpr LayerMember kRsInjectionRxMembers[] = {
    // The controller gives the formats.
    Set<std::uint8_t>("ExpectedTraceFormat", {}, 0),
    Plain<bool>("TimMonitoringStatus", 0),
    Text("ExpectedTrace16", "", LayerMap::Trace, 0),
    Text("ExpectedTrace64", "", LayerMap::Trace, 1),
};
QUOR_LAYER_RECORD(DbRsInjectionRx, LayerOwnDefaults, kRsInjectionRxMembers)
// The alarms (LOF, SEF, TIM) and B1 errors the module measures, keyed by
// their type-library values, and the J0 trace it receives with its format
// and validity.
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
QUOR_LAYER_RECORD(DbRsStatisticRx, LayerStatistic, kRsStatisticRxMembers)
// The nine overhead bytes one timeslot receives, keyed by
// ERegeneratorSectionOhByte.
inline constexpr auto kRsOhStatisticRxMembers = LayerRowsNamed(kRsOhBytes, OhByte("", 0));
QUOR_LAYER_RECORD(DbRsOhStatisticRx, LayerStatistic, kRsOhStatisticRxMembers)

// The expected trace is printable T.50 text cut to its format's length;
// alarms and errors are snapshots, current from the module.
QUOR_LAYER_COM_CLASS_ON(LayerExpectedTraceCom, RegeneratorSectionInjectionRx, DbRsInjectionRx, LayerTraceCheck::T50)
QUOR_LAYER_COM_CLASS(RegeneratorSectionStatisticRx, DbRsStatisticRx)
QUOR_LAYER_COM_CLASS(RegeneratorSectionOhStatisticRx, DbRsOhStatisticRx)

using SCtrlRsInjectionRx = LayerInjectionRules<SCtrlAppInjection>;
using SCtrlRsStatisticRx = LayerStatisticRules<SCtrlAppStatisticWithSdt>;
using SCtrlRsOhStatisticRx = LayerStatisticRules<SCtrlAppStatistic>;

namespace rs_rx {

enum Part : std::uint8_t { Injection, Statistic, Overhead, Epms };
using C = SCtrlCondition;

// The expected traces and their format are the client's while TIM
// monitoring is on.
inline constexpr SCtrlFacts kInjectionFactBits = SCtrlAppInjection::kFacts.Declare(2);
inline constexpr std::uint32_t TimOff = kInjectionFactBits[0], TimOn = kInjectionFactBits[1];
inline constexpr LayerValidSet kInjectionSets[] = {{"ExpectedTraceFormat", kRsTraceFormats}};
inline constexpr LayerFact kInjectionFacts[] = {{kOwnPart, "TimMonitoringStatus", 0, TimOff},
                                                {kOwnPart, "TimMonitoringStatus", 1, TimOn}};
inline constexpr SCtrlMemberRule kInjectionRules[] = {
    {"ExpectedTrace16", C::Unapplicable, TimOff},     {"ExpectedTrace16", C::ApplicableEditable, TimOn},
    {"ExpectedTrace64", C::Unapplicable, TimOff},     {"ExpectedTrace64", C::ApplicableEditable, TimOn},
    {"ExpectedTraceFormat", C::Unapplicable, TimOff}, {"ExpectedTraceFormat", C::ApplicableEditable, TimOn},
};
inline constexpr LayerControlRows kInjectionRows{
    .name = "RsInjectionRx", .valid_sets = kInjectionSets, .facts = kInjectionFacts, .rules = kInjectionRules};

// The received trace shows while the module finds it valid, the TIM alarm
// while monitoring is on.
enum : std::uint32_t { TraceValid = 1 << 0, TraceInvalid = 1 << 1, TimWatched = 1 << 2, TimIgnored = 1 << 3 };
inline constexpr std::int8_t kWatched[] = {Injection};
inline constexpr LayerValidSet kStatisticSets[] = {{"TraceFormat", kRsTraceFormats}};
inline constexpr LayerFact kStatisticFacts[] = {
    {kOwnPart, "TraceValidityStatus", 1, TraceValid},
    {kOwnPart, "TraceValidityStatus", 0, TraceInvalid},
    {Injection, "TimMonitoringStatus", 1, TimWatched},
    {Injection, "TimMonitoringStatus", 0, TimIgnored},
};
inline constexpr SCtrlMemberRule kStatisticRules[] = {
    {"Trace", C::ApplicablePending, TraceValid},       {"Trace", C::Unapplicable, TraceInvalid},
    {"TraceFormat", C::ApplicablePending, TraceValid}, {"TraceFormat", C::Unapplicable, TraceInvalid},
    {"AlarmTim", C::ApplicablePending, TimWatched},    {"AlarmTim", C::Unapplicable, TimIgnored},
};
inline constexpr LayerControlRows kStatisticRows{.name = "RsStatisticRx",
                                                 .sdt = ESdtLayerRs,
                                                 .observed = kWatched,
                                                 .valid_sets = kStatisticSets,
                                                 .facts = kStatisticFacts,
                                                 .rules = kStatisticRules};
inline constexpr LayerControlRows kOverheadRows{.name = "RsOhStatisticRx"};

inline constexpr LayerPart kParts[] = {
    {"RsInjection", LayerRole::Injection, MakeLayerRecord<DbRsInjectionRx>, {},
     MakeLayerRulesOf<SCtrlRsInjectionRx, kInjectionRows>,
     MakeLayerComOf<quor::transport::ComRegeneratorSectionInjectionRx>},
    {"RsStatistic", LayerRole::Statistic, MakeLayerRecord<DbRsStatisticRx>, {},
     MakeLayerRulesOf<SCtrlRsStatisticRx, kStatisticRows>,
     MakeLayerComOf<quor::transport::ComRegeneratorSectionStatisticRx>},
    {"RsOhStatistic", LayerRole::Statistic, MakeLayerRecord<DbRsOhStatisticRx>, kTimeslots,
     MakeLayerRulesOf<SCtrlRsOhStatisticRx, kOverheadRows>,
     MakeLayerComOf<quor::transport::ComRegeneratorSectionOhStatisticRx>},
    EpmsPart<0>("RsEpmsStatistic"),
};
inline constexpr std::uint8_t kRoleOrder[] = {Injection, Overhead, Statistic, Epms};
inline constexpr std::uint8_t kJoin[] = {Statistic, Injection, Epms, Overhead, kLayerBaseStep};
inline constexpr std::uint8_t kReset[] = {Statistic, Injection, Overhead, Epms};
inline constexpr LayerDescription kLayer{kParts, kRoleOrder, nullptr, {.join = kJoin, .leave = kJoin, .reset = kReset}};
static_assert(CheckLayerParts(kLayer));

}  // namespace rs_rx

class TestAppRsRxHost : public SectionApplication<ApfTestApplicationRx> {
public:
    explicit TestAppRsRxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhRsRx", 26))
        : SectionApplication(rs_rx::kLayer, identifier) {}

    DbRsInjectionRx& GetInjection() const { return Get<DbRsInjectionRx>(rs_rx::Injection); }
    DbRsStatisticRx& GetStatistic() const { return Get<DbRsStatisticRx>(rs_rx::Statistic); }
    // Timeslot index 0 to 47.
    DbRsOhStatisticRx& GetOhStatistic(std::size_t timeslot) const {
        return Get<DbRsOhStatisticRx>(rs_rx::Overhead, timeslot);
    }
};
