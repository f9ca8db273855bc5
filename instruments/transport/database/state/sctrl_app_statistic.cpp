/*
 * Drives a statistics object's state from its validity and from the test's start event.
 * BeforeUpdateState notes the event and invalidates the statistic, so it has to run before
 * IsPending and IsPendingDone are asked. ApplyMemberStates then carries the object's code to the
 * members and refines it.
 */
#include "instruments/transport/database/state/sctrl_app_statistic.h"

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

SCtrlAppStatistic::SCtrlAppStatistic(DbBaseStatistic& statistic, DbAppParamBase& parameters, std::string name)
    : SCtrlAppBase(statistic, parameters, std::move(name)), statistic_(statistic) {}

void SCtrlAppStatistic::ResetDbObjects() {
    statistic_.SetDefaults();
    Update(&statistic_, nullptr);
}

bool SCtrlAppStatistic::IsPending() { return !statistic_.IsValid() || start_event_; }

bool SCtrlAppStatistic::IsPendingDone() { return statistic_.IsValid(); }

void SCtrlAppStatistic::BeforeUpdateState(Subject* subject, Argument* argument) {
    DbTestInject* injection = test_ ? test_->GetInjection() : nullptr;
    start_event_ = injection && injection->IsEventNotification(DbTestInject::kStartEvent, subject, argument);
    if (start_event_) statistic_.Invalidate();
}

// Under read-only the members keep their present codes as the starting point; codes other than
// read-only and pending end here with false, before the refinements.
bool SCtrlAppStatistic::ApplyMemberStates(Subject* subject, Argument* argument) {
    const std::uint32_t code = object_.GetState();
    if (code != ObjectStateReadOnly) ApplyObjectStateToMembers();
    if (code != ObjectStateReadOnly && code != ObjectStatePending) return false;
    TrackEvents(subject, argument);
    const bool extra = UpdateExtraMemberStates(subject, argument);
    // UpdateMemberStates stands left of the || so that it runs even when the extra pass has
    // already reported a change.
    return UpdateMemberStates(subject, argument) || extra;
}
