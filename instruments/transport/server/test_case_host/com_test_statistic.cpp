/*
 * Answers a COM client's questions about a running test from two records: times and alarm come
 * from the statistics object behind the base class, the test state from a separate DbTestState
 * given through SetTestStateObject. Calls run inside Frame, and a null argument is thrown as
 * E_POINTER within it. The connection methods count event sinks, so that the test state is
 * observed while clients listen.
 */
#include "instruments/transport/server/test_case_host/com_test_statistic.h"

#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/db_test_statistics.h"

namespace quor::transport {

HRESULT ComTestStatistic::FinalConstruct() {
    state_ = nullptr;
    return ComBaseObject::FinalConstruct();
}

void ComTestStatistic::FinalRelease() {
    // An object released with sinks still connected would otherwise stay registered with the test
    // state as a dangling observer.
    if (watched_) watched_->Unregister(this);
    watched_ = nullptr;
    ComBaseObject::FinalRelease();
}

HRESULT ComTestStatistic::GetTime(VARIANT* out, std::int64_t (DbTestStatistics::*get)()) {
    return Frame(ITestStatistic::iid, [&] {
        DbTestStatistics* statistics = RequireDbObjectAs<DbTestStatistics>();
        if (!out) ComInstrumentErrorInfo::Throw(E_POINTER);
        DbObjectKey key(statistics);
        // The count goes into the currency's integer unscaled: 1500 is read back as 1500 from
        // cyVal.int64, but a conversion as currency would give 0.15.
        out->vt = VT_CY;
        out->cyVal.int64 = (statistics->*get)();
    });
}

HRESULT ComTestStatistic::get_StartTime(VARIANT* seconds) { return GetTime(seconds, &DbTestStatistics::GetStartTime); }

HRESULT ComTestStatistic::get_RunningTimer(VARIANT* milliseconds) {
    return GetTime(milliseconds, &DbTestStatistics::GetElapsedTime);
}

HRESULT ComTestStatistic::get_TestState(ETestState* state) {
    return Frame(ITestStatistic::iid, [&] {
        // The atomic pointer is read once, so the null check and the use below see the same
        // object.
        DbTestState* record = state_;
        if (!record || !state) ComInstrumentErrorInfo::Throw(E_POINTER);
        DbObjectKey key(record);
        *state = static_cast<ETestState>(record->GetTestState());
    });
}

HRESULT ComTestStatistic::GetAlarm(ETestAlarms, IAlarm** alarm) {
    return Frame(ITestStatistic::iid, [&]() -> HRESULT {
        DbTestStatistics* statistics = RequireDbObjectAs<DbTestStatistics>();
        if (!alarm) ComInstrumentErrorInfo::Throw(E_POINTER);
        *alarm = nullptr;
        // Holds the new alarm until Detach passes the pointer to the caller; on an early return or
        // a throw the caller's pointer stays null.
        CComPtr<ComAlarm> item;
        const HRESULT made = ComAlarm::CreateInstance(&item.p);
        if (FAILED(made)) return made;
        {
            DbObjectKey key(statistics);
            item->SetAlarm(statistics->GetAlarmLoc());
        }
        *alarm = item.Detach();
        return S_OK;
    });
}

HRESULT ComTestStatistic::connection_made(const IID& point, DWORD cookie) {
    const HRESULT made = ComBaseObject::connection_made(point, cookie);
    if (FAILED(made) || point != IBaseObjectEvents::iid) return made;
    DbTestState* state = state_;
    if (sinks_++ == 0 && state) {
        state->Register(this, kComObserverType);
        // Remembers the object registered with, so that unregistering reaches the same one even if
        // state_ has been set anew since.
        watched_ = state;
    }
    return made;
}

HRESULT ComTestStatistic::connection_ended(const IID& point, DWORD cookie) {
    const HRESULT ended = ComBaseObject::connection_ended(point, cookie);
    // A count of zero must not be decremented: it is unsigned and would wrap.
    if (point != IBaseObjectEvents::iid || sinks_ == 0) return ended;
    if (--sinks_ == 0 && watched_) {
        watched_->Unregister(this);
        watched_ = nullptr;
    }
    return ended;
}

}  // namespace quor::transport
