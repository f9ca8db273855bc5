#pragma once
// The test's start, stop and reset requests, sent to the module as events,
// and whether the test runs as requested on this side.
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/event_container.h"

class DbTestInject : public DbObject {
public:
    // Event codes as the observers see them (the peer gets code + 100).
    enum : std::uint8_t { kStartEvent = 10, kStopEvent = 11, kResetHistoryEvent = 12, kResetStatsEvent = 13 };
    static constexpr int kFrequencyOffsetLimit = 2145000000;

    // Only RunningStatus is a member: it alone travels and takes states.
    explicit DbTestInject(const DbObjectIdentifier& identifier);
    // Without sending.
    void SetDefaults() override;

    // RunningStatus set, then the event sent; false when it was not sent or
    // not acknowledged.
    bool Start(DbSendFailure* why = nullptr);
    bool Stop(DbSendFailure* why = nullptr);
    // The observers hear of a stop that never reached the module as of one
    // it took: the test ends on this side.
    void TellStopped();
    // Both refuse while the test is stopped.
    void ResetHistory();
    void ResetStatistics();
    // Asked by every controller at every update.
    bool GetRunningStatus() { return ReadMember(*this, running_status_); }

    DbData<bool>& RunningStatus() { return running_status_; }

private:
    // A user event travels as its code + 100.
    static constexpr std::uint8_t kEventOnLink = 100;

    void RefuseWhileStopped() const;
    bool SendRequest(const EventContainer& event, DbSendFailure* why);
    void TellRequest(const EventContainer& event);

    EventContainer start_event_{kStartEvent};
    EventContainer stop_event_{kStopEvent};
    EventContainer reset_history_event_{kResetHistoryEvent};
    EventContainer reset_stats_event_{kResetStatsEvent};
    DbData<bool> running_status_{DbDataIdentifier("RunningStatus"), false};
    DbDataValidRange<int> freq_offset_{DbDataIdentifier("FreqOffset"), 0, 0};
};
