#pragma once
// The test's start time, running timer, whether a test is mounted and
// running, and its LOC alarm. The module owns it; this side mirrors it
// (only the demo processor writes it here).
#include <cstdint>

#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_data.h"

class DbTestStatistics : public DbBaseStatistic {
public:
    // The record and its five own members READ_ONLY.
    explicit DbTestStatistics(const DbObjectIdentifier& identifier);
    // The LOC alarm's history and seconds stay.
    void SetDefaults() override;

    // Each asks the owner for a fresh copy first.
    std::int64_t GetStartTime();
    std::int64_t GetElapsedTime();
    bool GetIsMounted();
    bool GetIsRunning();
    const AlarmContainer& GetAlarmLoc();

    // Unvalidated; sent only when automatic (statistics are not).
    void SetStartTime(std::int64_t seconds);
    void SetElapsedTime(std::int64_t milliseconds);
    void SetIsMounted(bool mounted);
    void SetIsRunning(bool running);

    DbData<std::int64_t>& StartTime() { return start_time_; }
    DbData<std::int64_t>& ElapsedTime() { return elapsed_time_; }
    DbData<bool>& IsMounted() { return is_mounted_; }
    DbData<AlarmContainer>& AlarmLoc() { return alarm_loc_; }

private:
    DbData<std::int64_t> start_time_{DbDataIdentifier("StartTime"), 0};
    DbData<std::int64_t> elapsed_time_{DbDataIdentifier("ElapsedTime"), 0};
    DbData<bool> is_mounted_{DbDataIdentifier("IsMounted"), false};
    DbData<bool> is_running_{DbDataIdentifier("IsRunning"), false};
    DbData<AlarmContainer> alarm_loc_{DbDataIdentifier("AlarmLoc")};
};
