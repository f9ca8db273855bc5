/*
 * Ends an SEF injection once the module's feedback reports it done, on top of the common injection
 * rules. One flag records whether the feedback is being followed, and readiness, event handling
 * and release all depend on it.
 */
#include "instruments/transport/layers/sonet_sdh/section/sctrl_rs_injection.h"

#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection_feedback.h"

namespace {

constexpr std::uint8_t kSef = 1;

}  // namespace

SCtrlRsInjection::SCtrlRsInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& injection,
                                   DbRsInjectionFeedback& feedback)
    : LayerInjectionRules(rows, layer, injection), rs_(static_cast<DbRsInjection&>(injection)), feedback_(feedback) {}

SCtrlRsInjection::~SCtrlRsInjection() { DetachFeedback(); }

void SCtrlRsInjection::AttachApplication(TestCaseHandler* test) {
    LayerInjectionRules::AttachApplication(test);
    // Lets go of an earlier registration first, so that attaching twice in a row still leaves one.
    DetachFeedback();
    following_ = true;
    feedback_.Register(this, 0x02);
    feedback_.SetVisibility(true);
    Update(nullptr, nullptr);
}

void SCtrlRsInjection::DetachApplication() {
    LayerInjectionRules::DetachApplication();
    DetachFeedback();
}

void SCtrlRsInjection::DetachFeedback() {
    // A repeated call returns here, so the destructor may follow DetachApplication without
    // unregistering twice.
    if (!following_) return;
    following_ = false;
    feedback_.SetVisibility(false);
    feedback_.Unregister(this);
}

bool SCtrlRsInjection::IsReady() { return following_ && LayerInjectionRules::IsReady(); }

void SCtrlRsInjection::TrackInjectionEvents(Subject* subject, Argument* argument) {
    // Other alarm types stay on when the feedback arrives; the event goes on to the base class in
    // either case.
    if (following_ && feedback_.IsEventNotification(kAlarmInjectionDone, subject, argument) &&
        rs_.GetAlarmType() == kSef && rs_.AlarmGenerationStatus().GetValue()) {
        if (rs_.AlarmGenerationStatus().Set(false).Any()) rs_.Update();
    }
    LayerInjectionRules::TrackInjectionEvents(subject, argument);
}
