#pragma once
// The regenerator section transmitter "SdhRsTx" (28): its injection, the
// module's feedback and the overhead bytes of 48 timeslots, each with its
// controller and, but for the feedback, its COM object. The overhead
// records join the injection list before the injection; the feedback is a
// statistic, frozen and reset with the test. Its own rule: the injection
// controller follows the feedback while it is attached to the test; the
// controllers join before the base application.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/layer_traced_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection_feedback.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/sctrl_rs_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/sctrl_rs_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_application.h"

// B1 errors, LOF and SEF alarms and the J0 section trace.
QUOR_LAYER_COM_CLASS_ON(LayerTracedCom, RegeneratorSectionInjection, DbRsInjection, ERegeneratorSectionErrorType,
                        ERegeneratorSectionAlarmType)
// The nine overhead bytes of one timeslot, which the class owns; a byte's
// bounds are 16-bit integers.
QUOR_LAYER_COM_CLASS(RegeneratorSectionOhInjection, DbRsOhInjection, LayerComKind::Owner, VT_I2)

namespace rs_tx {

enum Part : std::uint8_t { Injection, Feedback, Overhead };

// The traces and their format are editable only while the trace is on;
// the automated error rate is capped by the line's B1 rate.
inline constexpr SCtrlFacts kInjectionFactBits = SCtrlAppInjection::kFacts.Declare(2);
inline constexpr std::uint32_t kTraceOff = kInjectionFactBits[0], kTraceOn = kInjectionFactBits[1];
inline constexpr SCtrlMemberRule kTraceRules[] = {
    {"Trace16", C::Unapplicable, kTraceOff},     {"Trace16", C::ApplicableEditable, kTraceOn},
    {"Trace64", C::Unapplicable, kTraceOff},     {"Trace64", C::ApplicableEditable, kTraceOn},
    {"TraceFormat", C::Unapplicable, kTraceOff}, {"TraceFormat", C::ApplicableEditable, kTraceOn},
};
inline constexpr LayerFact kInjectionFacts[] = {{kOwnPart, "TraceStatus", 0, kTraceOff},
                                                {kOwnPart, "TraceStatus", 1, kTraceOn}};
inline constexpr double kFormats[] = {0, 1}, kAlarms[] = {0, 1}, kErrors[] = {0};
inline constexpr LayerValidSet kInjectionSets[] = {
    {"TraceFormat", kFormats}, {"AlarmType", kAlarms}, {"ManualErrorType", kErrors}, {"AutomatedErrorType", kErrors}};
inline constexpr LayerRateCap kInjectionCaps[] = {{"AutomatedErrorRate", RsErrorRateCap}};
inline constexpr LayerControlRows kInjectionRows{.name = "RsInjection",
                                                 .valid_sets = kInjectionSets,
                                                 .facts = kInjectionFacts,
                                                 .rules = kTraceRules,
                                                 .caps = kInjectionCaps};

std::unique_ptr<LayerControl> MakeInjectionControl(const LayerContext& layer, std::size_t part, std::size_t instance);
// The overhead controllers watch the injection's trace switch.
inline constexpr std::int8_t kWatched[] = {Injection};
inline constexpr LayerControlRows kOverheadRows{
    .name = "RsOhInjection", .observed = kWatched, .rules = kOverheadRules, .first_timeslot = kFirst,
    .other_timeslot = kOther};

inline constexpr LayerPart kParts[] = {
    {"RsInjection", LayerRole::Injection, MakeLayerRecord<DbRsInjection>, {},
     MakeInjectionControl, MakeLayerComOf<quor::transport::ComRegeneratorSectionInjection>},
    {"RsInjectionFeedback", LayerRole::Statistic, MakeLayerRecord<DbRsInjectionFeedback>},
    {"RsOhInjection", LayerRole::Injection, MakeLayerRecord<DbRsOhInjection>, kTimeslots,
     MakeLayerRulesOf<SCtrlRsOhInjection, kOverheadRows>,
     MakeLayerComOf<quor::transport::ComRegeneratorSectionOhInjection>},
};
inline constexpr std::uint8_t kRoleOrder[] = {Overhead, Injection, Feedback};
inline constexpr std::uint8_t kJoin[] = {Injection, Feedback, Overhead, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, kRoleOrder, nullptr, {.join = kJoin, .leave = kJoin}};
static_assert(CheckLayerParts(kLayer));

}  // namespace rs_tx

class TestAppRsTxHost : public SectionApplication<ApfTestApplication> {
public:
    explicit TestAppRsTxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhRsTx", 28))
        : SectionApplication(rs_tx::kLayer, identifier) {}

    DbRsInjection& GetInjection() const { return Get<DbRsInjection>(rs_tx::Injection); }
    DbRsInjectionFeedback& GetFeedback() const { return Get<DbRsInjectionFeedback>(rs_tx::Feedback); }
    // Timeslot index 0 to 47.
    DbRsOhInjection& GetOhInjection(std::size_t timeslot) const {
        return Get<DbRsOhInjection>(rs_tx::Overhead, timeslot);
    }
    SCtrlRsInjection& GetInjectionController() const;
};
