#pragma once
// The controllers of the low-order path transmitter as rows: the injection
// offers its types and formats, shows its trace members while the trace is
// sent and caps the automated error rate by the container (a rule of its
// own); the overhead offers the labels 0 to 7 and leaves J2 to the trace
// while it is sent.
#include <optional>

#include "instruments/transport/test_case/state/sctrl_facts.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/db_lp_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/db_lp_oh_injection.h"

// The most errors per second-fraction that the container of the Mapping
// carries for the error type: 2 BIP-2 bits, or 1 REI bit, per multiframe
// of four frames of 208 (VC-11), 280 (VC-12) or 856 (VC-2) bits, cut to
// two significant digits. None for a Mapping whose container has no frame
// size (16); "Unexpected error type" for a type other than 0 and 1.
std::optional<double> LpErrorRateCap(std::uint8_t mapping, std::uint8_t type);

class SCtrlLpInjection : public LayerInjectionRules<SCtrlAppInjection> {
public:
    using LayerInjectionRules::LayerInjectionRules;

protected:
    // The automated rate's maximum follows the Mapping and the automated
    // error type; a new one is sent.
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    bool untraced_ = true;
};

class SCtrlLpOhInjection : public LayerInjectionRules<SCtrlAppInjection> {
public:
    using LayerInjectionRules::LayerInjectionRules;

    // Unchecked, for the layer below: the label and V5, sent.
    void SetPathSignalLabel(std::uint8_t label);
};

namespace lp_tx {

enum Part : std::uint8_t { Injection, Overhead };
using C = SCtrlCondition;

inline constexpr double kAlarmTypes[] = {0, 1, 2, 3, 4, 5, 6, 9};
inline constexpr double kErrorTypes[] = {0, 1};
inline constexpr double kTraceFormats[] = {0, 1};
inline constexpr double kLabels[] = {0, 1, 2, 3, 4, 5, 6, 7};

inline constexpr SCtrlFacts kInjectionFactBits = SCtrlAppInjection::kFacts.Declare(2);
inline constexpr std::uint32_t TraceOff = kInjectionFactBits[0], TraceOn = kInjectionFactBits[1];
inline constexpr LayerValidSet kInjectionSets[] = {{"AlarmType", kAlarmTypes},
                                                   {"ManualErrorType", kErrorTypes},
                                                   {"AutomatedErrorType", kErrorTypes},
                                                   {"TraceFormat", kTraceFormats}};
inline constexpr LayerFact kInjectionFacts[] = {{kOwnPart, "TraceStatus", 0, TraceOff},
                                                {kOwnPart, "TraceStatus", 1, TraceOn}};
inline constexpr SCtrlMemberRule kInjectionRules[] = {
    {"Trace16", C::Unapplicable, TraceOff},     {"Trace16", C::ApplicableEditable, TraceOn},
    {"Trace64", C::Unapplicable, TraceOff},     {"Trace64", C::ApplicableEditable, TraceOn},
    {"TraceFormat", C::Unapplicable, TraceOff}, {"TraceFormat", C::ApplicableEditable, TraceOn},
};
inline constexpr LayerControlRows kInjectionRows{
    .name = "LpInjection", .valid_sets = kInjectionSets, .facts = kInjectionFacts, .rules = kInjectionRules};

// J2 is the trace's while the trace is sent.
inline constexpr SCtrlFacts kOverheadFactBits = SCtrlAppInjection::kFacts.Declare(2);
inline constexpr std::uint32_t J2Free = kOverheadFactBits[0], J2Traced = kOverheadFactBits[1];
inline constexpr std::int8_t kTraceSource[] = {Injection};
inline constexpr LayerValidSet kOverheadSets[] = {{"PathSignalLabel", kLabels}};
inline constexpr LayerFact kOverheadFacts[] = {{Injection, "TraceStatus", 0, J2Free},
                                               {Injection, "TraceStatus", 1, J2Traced}};
inline constexpr SCtrlMemberRule kOverheadRules[] = {{"OhByteJ2", C::Unapplicable, J2Traced},
                                                     {"OhByteJ2", C::ApplicableEditable, J2Free}};
inline constexpr LayerControlRows kOverheadRows{.name = "LpOhInjection",
                                                .observed = kTraceSource,
                                                .valid_sets = kOverheadSets,
                                                .facts = kOverheadFacts,
                                                .rules = kOverheadRules};

}  // namespace lp_tx

// ---- the receiver ----
// The expected traces and their format are the client's while TIM
// monitoring is on; the label comes from the layer below too.
class SCtrlLpInjectionRx : public LayerInjectionRules<SCtrlAppInjection> {
public:
    using LayerInjectionRules::LayerInjectionRules;

    // Unchecked, for the layer below (0 included); sent.
    void SetPathSignalLabel(std::uint8_t label);
};
using SCtrlLpStatisticRx = LayerStatisticRules<SCtrlAppStatisticWithSdt>;
using SCtrlLpOhStatisticRx = LayerStatisticRules<SCtrlAppStatistic>;

namespace lp_rx {

enum Part : std::uint8_t { Statistic, Overhead, Injection, Epms };
using C = SCtrlCondition;

inline constexpr double kLabels[] = {1, 2, 3, 4, 5, 6};

inline constexpr SCtrlFacts kInjectionFactBits = SCtrlAppInjection::kFacts.Declare(2);
inline constexpr std::uint32_t TimOff = kInjectionFactBits[0], TimOn = kInjectionFactBits[1];
inline constexpr LayerValidSet kInjectionSets[] = {{"ExpectedTraceFormat", lp_tx::kTraceFormats},
                                                   {"PathSignalLabel", kLabels}};
inline constexpr LayerFact kInjectionFacts[] = {{kOwnPart, "TimMonitoringStatus", 0, TimOff},
                                                {kOwnPart, "TimMonitoringStatus", 1, TimOn}};
inline constexpr SCtrlMemberRule kInjectionRules[] = {
    {"ExpectedTrace16", C::Unapplicable, TimOff},     {"ExpectedTrace16", C::ApplicableEditable, TimOn},
    {"ExpectedTrace64", C::Unapplicable, TimOff},     {"ExpectedTrace64", C::ApplicableEditable, TimOn},
    {"ExpectedTraceFormat", C::Unapplicable, TimOff}, {"ExpectedTraceFormat", C::ApplicableEditable, TimOn},
};
inline constexpr LayerControlRows kInjectionRows{
    .name = "LpInjectionRx", .valid_sets = kInjectionSets, .facts = kInjectionFacts, .rules = kInjectionRules};

// The received trace shows while the module finds it valid, the TIM alarm
// while TIM is monitored, the PLM and UNEQ alarms while PLM is.
enum : std::uint32_t {
    TraceValid = 1 << 0, TraceInvalid = 1 << 1, TimWatched = 1 << 2, TimIgnored = 1 << 3,
    PlmWatched = 1 << 4, PlmIgnored = 1 << 5,
};
inline constexpr std::int8_t kWatched[] = {Injection};
inline constexpr LayerFact kStatisticFacts[] = {
    {kOwnPart, "TraceValidityStatus", 1, TraceValid},  {kOwnPart, "TraceValidityStatus", 0, TraceInvalid},
    {Injection, "TimMonitoringStatus", 1, TimWatched}, {Injection, "TimMonitoringStatus", 0, TimIgnored},
    {Injection, "PlmMonitoringStatus", 1, PlmWatched}, {Injection, "PlmMonitoringStatus", 0, PlmIgnored},
};
inline constexpr SCtrlMemberRule kStatisticRules[] = {
    {"Trace", C::ApplicablePending, TraceValid},       {"Trace", C::Unapplicable, TraceInvalid},
    {"TraceFormat", C::ApplicablePending, TraceValid}, {"TraceFormat", C::Unapplicable, TraceInvalid},
    {"AlarmTim", C::ApplicablePending, TimWatched},    {"AlarmTim", C::Unapplicable, TimIgnored},
    {"AlarmPlm", C::ApplicablePending, PlmWatched},    {"AlarmPlm", C::Unapplicable, PlmIgnored},
    {"AlarmUneq", C::ApplicablePending, PlmWatched},   {"AlarmUneq", C::Unapplicable, PlmIgnored},
};
inline constexpr LayerControlRows kStatisticRows{.name = "LpStatisticRx",
                                                 .sdt = ESdtLayerLop,
                                                 .observed = kWatched,
                                                 .facts = kStatisticFacts,
                                                 .rules = kStatisticRules};
inline constexpr LayerControlRows kOverheadRows{.name = "LpOhStatisticRx"};

}  // namespace lp_rx
