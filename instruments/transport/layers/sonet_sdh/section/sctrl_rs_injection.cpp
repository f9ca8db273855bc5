#include "instruments/transport/layers/sonet_sdh/section/sctrl_rs_injection.h"

#include "instruments/transport/database/sdh_frame.h"
#include "instruments/transport/framework/application/db_app_param_base.h"
#include "instruments/transport/framework/exceptions.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection_feedback.h"
#include "instruments/transport/layers/sonet_sdh/section/section_timeslots.h"

namespace {

using C = SCtrlCondition;
constexpr SCtrlFacts kFacts = SCtrlAppInjection::kFacts.Declare(2);
constexpr std::uint32_t kTraceOff = kFacts[0], kTraceOn = kFacts[1];
constexpr std::uint8_t kSef = 1;

constexpr SCtrlMemberRule kTraceRules[] = {
    {"Trace16", C::Unapplicable, kTraceOff},     {"Trace16", C::ApplicableEditable, kTraceOn},
    {"Trace64", C::Unapplicable, kTraceOff},     {"Trace64", C::ApplicableEditable, kTraceOn},
    {"TraceFormat", C::Unapplicable, kTraceOff}, {"TraceFormat", C::ApplicableEditable, kTraceOn},
};

}  // namespace

SCtrlRsInjection::SCtrlRsInjection(DbRsInjection& injection, DbAppParamBase& parameters)
    : SCtrlAppInjection(injection, parameters, "RsInjection"), rs_(injection) {
    AddMemberRules(kTraceRules);
}

SCtrlRsInjection::~SCtrlRsInjection() { DetachFeedback(); }

void SCtrlRsInjection::AttachFeedback(DbRsInjectionFeedback* feedback) {
    DetachFeedback();
    feedback_ = feedback;
    if (!feedback_) return;
    feedback_->Register(this, 0x02);
    feedback_->SetVisibility(true);
    Update(nullptr, nullptr);
}

void SCtrlRsInjection::DetachFeedback() {
    if (!feedback_) return;
    feedback_->SetVisibility(false);
    feedback_->Unregister(this);
    feedback_ = nullptr;
}

bool SCtrlRsInjection::IsReady() { return feedback_ && SCtrlAppInjection::IsReady(); }

void SCtrlRsInjection::ResetAndUpdate() {
    rs_.TraceFormat().ClearValidValues();
    rs_.TraceFormat().SetValidValues({0, 1});
    rs_.AlarmType().ClearValidValues();
    rs_.AlarmType().SetValidValues({0, 1});
    for (auto* types : {&rs_.ManualErrorType(), &rs_.AutomatedErrorType()}) {
        types->ClearValidValues();
        types->SetValidValues({0});
    }
    SCtrlAppInjection::ResetAndUpdate();
}

void SCtrlRsInjection::TrackInjectionEvents(Subject* subject, Argument* argument) {
    if (feedback_ && feedback_->IsEventNotification(kAlarmInjectionDone, subject, argument) &&
        rs_.GetAlarmType() == kSef && rs_.AlarmGenerationStatus().GetValue()) {
        if (rs_.AlarmGenerationStatus().Set(false).Any()) rs_.Update();
    }
    SCtrlAppInjection::TrackInjectionEvents(subject, argument);
}

bool SCtrlRsInjection::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    const std::optional<std::int32_t> rate = LineRateOfMapping(parameters_.GetMapping());
    if (!rate) throw ExceptionInvalidArgumentError("Unexpected error type", "SCtrlRsInjection", __LINE__);
    const double limit = SdhFrame::TruncateToSignificantDigits(SdhFrame(*rate, 0, 0).GetLineRateStep(), 1);
    if (rs_.AutomatedErrorRate().GetMaximum() != limit) rs_.SetAutomatedErrorRateMaximum(limit);
    return SCtrlAppInjection::UpdateExtraMemberStates(subject, argument);
}

std::uint32_t SCtrlRsInjection::GetFacts() {
    return SCtrlAppInjection::GetFacts() | (rs_.TraceStatus().GetValue() ? kTraceOn : kTraceOff);
}
