#pragma once
// The test's start time, running timer, test state and LOC alarm for a
// client. Its sinks hear of new statistics and of test state changes alike.
#include <atomic>
#include <cstdint>

#include "instruments/transport/object_model/com_base_object.h"
#include "instruments/transport/server/test_case_host/test_case_interfaces.h"

class DbTestState;
class DbTestStatistics;

namespace quor::transport {

class ComTestStatistic
    : public ComBaseObject<ComTestStatistic, CLSID_ComTestStatistic, ITestStatistic, ITestStatistic::iid> {
public:
    HRESULT FinalConstruct() override;
    void FinalRelease() override;
    void SetTestStateObject(DbTestState* state) { state_ = state; }

    HRESULT get_StartTime(VARIANT* seconds) override;
    HRESULT get_RunningTimer(VARIANT* milliseconds) override;
    HRESULT get_TestState(ETestState* state) override;
    // Every alarm type answers the LOC alarm.
    HRESULT GetAlarm(ETestAlarms alarmType, IAlarm** alarm) override;

protected:
    // The first sink also watches the test state, the last one stops.
    HRESULT connection_made(const IID& point, DWORD cookie) override;
    HRESULT connection_ended(const IID& point, DWORD cookie) override;

private:
    HRESULT GetTime(VARIANT* out, std::int64_t (DbTestStatistics::*get)());

    std::atomic<DbTestState*> state_{nullptr};
    DbTestState* watched_ = nullptr;
    std::uint32_t sinks_ = 0;
};

}  // namespace quor::transport
