#pragma once
// The controller of the regenerator section's injection: the traces and
// their format editable only while the trace is on, the automated error
// rate capped by the line's B1 rate, and an SEF injection ended when the
// module reports it sent. Ready only with the module's feedback attached.
#include <optional>

#include "instruments/transport/layers/common/layer_rules.h"

class DbRsInjection;
class DbRsInjectionFeedback;

class SCtrlRsInjection : public LayerInjectionRules<SCtrlAppInjection> {
public:
    SCtrlRsInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& injection,
                     DbRsInjectionFeedback& feedback);
    ~SCtrlRsInjection() override;

    // Attached to the test, then following the feedback: watched (type 2),
    // made visible to its owner and evaluated at once. Detached from the
    // test, then letting the feedback go.
    void AttachApplication(TestCaseHandler* test);
    void DetachApplication();

    bool IsReady() override;

protected:
    void TrackInjectionEvents(Subject* subject, Argument* argument) override;

private:
    void DetachFeedback();

    DbRsInjection& rs_;
    DbRsInjectionFeedback& feedback_;
    bool following_ = false;
};

// The line's B1 rate, to one significant digit; none for a line the frame
// does not know.
std::optional<double> RsErrorRateCap(DbAppParamBase& parameters, DbObject& injection);

namespace rs_tx {

using C = SCtrlCondition;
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

}  // namespace rs_tx
