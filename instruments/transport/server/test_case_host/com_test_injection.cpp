#include "instruments/transport/server/test_case_host/com_test_injection.h"

#include "instruments/transport/object_model/member_property.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/db_test_statistics.h"

namespace quor::transport {

HRESULT ComTestInjection::FinalConstruct() {
    state_ = nullptr;
    return ComBaseConfiguration::FinalConstruct();
}

void ComTestInjection::Update(Subject* subject, Argument* argument) {
    DbTestState* state = state_;
    if (!state || subject != state) {
        ComBaseConfiguration::Update(subject, argument);
        return;
    }
    auto* injection = dynamic_cast<DbTestInject*>(GetDbObject());
    if (!injection) return;
    const bool running = injection->RunningStatus().GetValue();
    const unsigned char test_state = state->TestState().GetValue();
    if ((running && test_state == TestStateMonitoringStarted) || (!running && test_state == TestStateMonitoringStopped))
        SignalOperation();
}

HRESULT ComTestInjection::Reset(void (DbTestInject::*reset)()) {
    return Frame(ITestInjection::iid, [&] {
        DbTestInject* injection = RequireDbObjectAs<DbTestInject>();
        DbObjectKey key(injection);
        (injection->*reset)();
    });
}

HRESULT ComTestInjection::ResetHistories() { return Reset(&DbTestInject::ResetHistory); }
HRESULT ComTestInjection::ResetStatistics() { return Reset(&DbTestInject::ResetStatistics); }

HRESULT ComTestInjection::get_RunningStatus(BOOL* running) {
    return Frame(ITestInjection::iid, [&] {
        if (!running) ComInstrumentErrorInfo::Throw(E_POINTER);
        DbTestInject* injection = RequireDbObjectAs<DbTestInject>();
        DbObjectKey key(injection);
        *running = injection->GetRunningStatus() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// A request whose event did not reach the module, or was not acknowledged,
// takes RunningStatus back, so that the next request sends again.
// The wait is armed before the event goes: the report may come before the
// wait begins.
std::optional<OperationSignal::Ticket> ComTestInjection::Request(DbTestInject& injection, DbTestState& state,
                                                                 bool start) {
    const bool running = injection.GetRunningStatus();
    const unsigned char test_state = state.GetTestState();
    if (start ? (running || test_state != TestStateMonitoringStopped)
              : (!running || test_state != TestStateMonitoringStarted))
        return std::nullopt;
    const OperationSignal::Ticket ticket = ArmOperation();
    DbSendFailure why = DbSendFailure::None;
    if (!(start ? injection.Start(&why) : injection.Stop(&why))) {
        if (!start && why == DbSendFailure::NotSent) EndUnreached(injection);
        else injection.RunningStatus().Set(running);
        ThrowUpdateNotSent(why);
    }
    return ticket;
}

// The module the stop could not reach runs no test for this host any more:
// its last report is taken as ended, and the state follows the stop.
void ComTestInjection::EndUnreached(DbTestInject& injection) {
    if (DbTestStatistics* statistics = statistics_) {
        statistics->SetIsRunning(false);
        statistics->notifyClientOfChanges(0, 0xFF);
    }
    injection.TellStopped();
}

HRESULT ComTestInjection::put_RunningStatus(BOOL running) {
    return Frame(ITestInjection::iid, [&] {
        DbTestInject* injection = RequireDbObjectAs<DbTestInject>();
        DbTestState* state = state_;
        if (!state) ComInstrumentErrorInfo::Throw(E_POINTER);
        // The wait leaves the key, and the host may unbind meanwhile: the
        // state is asked for again when the watch ends.
        struct Watch {
            ComTestInjection& self;
            ~Watch() {
                if (DbTestState* state = self.state_) state->Unregister(&self);
            }
        } watch{*this};
        std::optional<OperationSignal::Ticket> ticket;
        {
            DbObjectKey key(injection);
            state->Register(this, 0x04);
            ticket = Request(*injection, *state, running == VARIANT_TRUE);
        }
        if (ticket) WaitForOperation(*ticket, kRequestTimeout);
    });
}

}  // namespace quor::transport
