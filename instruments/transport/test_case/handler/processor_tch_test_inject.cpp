/*
 * Turns notifications of the injection record into calls on the active test applications. Update
 * sorts a notification into four flags and runs at most one hook, which hands a member function to
 * Forward for the whole list. The processor is registered from construction to destruction, so the
 * record and the list must both outlive it.
 */
#include "instruments/transport/test_case/handler/processor_tch_test_inject.h"

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/tch_active_test_apps.h"

ProcessorTchTestInject::ProcessorTchTestInject(DbTestInject& injection, TchActiveTestApps& applications)
    : injection_(injection), applications_(applications) {
    injection_.Register(this, 0x04);
}

ProcessorTchTestInject::~ProcessorTchTestInject() { injection_.Unregister(this); }

void ProcessorTchTestInject::Update(Subject* subject, Argument* argument) {
    // A notification that arrives while the processor is inactive is dropped, not kept for later.
    if (!IsActive()) return;
    start_ = injection_.IsEventNotification(DbTestInject::kStartEvent, subject, argument);
    stop_ = injection_.IsEventNotification(DbTestInject::kStopEvent, subject, argument);
    reset_history_ = injection_.IsEventNotification(DbTestInject::kResetHistoryEvent, subject, argument);
    reset_statistics_ = injection_.IsEventNotification(DbTestInject::kResetStatsEvent, subject, argument);
    if (start_)
        OnStart();
    else if (stop_)
        OnStop();
    else if (reset_history_)
        OnResetHistory();
    else if (reset_statistics_)
        OnResetStatistics();
}

// The list is walked in place, so a request must not remove an application from it while this
// runs.
void ProcessorTchTestInject::Forward(void (ApfTestApplication::*request)()) {
    applications_.ForEach([&](ApfTestApplication& application) { (application.*request)(); });
}

void ProcessorTchTestInject::OnStart() { Forward(&ApfTestApplication::StartTest); }
void ProcessorTchTestInject::OnStop() { Forward(&ApfTestApplication::StopTest); }
void ProcessorTchTestInject::OnResetStatistics() { Forward(&ApfTestApplication::ResetStatistics); }
void ProcessorTchTestInject::OnResetHistory() { Forward(&ApfTestApplication::ResetHistory); }
