#pragma once
// The member states of the alarm summary, and the log-full alarm of the
// test's own logger merged into it. Before a statistics reset was seen the
// layers in use read Inactive and the four alarms PENDING; after it they
// show what the module sends.
#include "instruments/transport/database/db_change_flags.h"
#include "instruments/transport/test_case/state/sctrl_app_statistic.h"

class DbAlarmSummaryStatistic;
class DbTestLogger;
class DbTestState;

class SCtrlAlarmSummary : public SCtrlAppStatistic {
public:
    // Observes the test state and the logger with type 4 as well.
    SCtrlAlarmSummary(DbAlarmSummaryStatistic& summary, DbAppParamBase& parameters, DbTestState& state,
                      DbTestLogger& logger);
    ~SCtrlAlarmSummary() override;

    bool IsResetSeen() const { return reset_seen_; }

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    DbChangeFlags ApplyNotReset();
    DbChangeFlags ApplyLive();
    DbChangeFlags MergeLogFull();

    DbAlarmSummaryStatistic& summary_;
    DbTestState& state_;
    DbTestLogger& logger_;
    bool reset_seen_ = false;
};
