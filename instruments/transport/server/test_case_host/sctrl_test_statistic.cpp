/*
 * Gives the start time and the elapsed time one common state, worked out from the start time
 * alone.
 */
#include "instruments/transport/server/test_case_host/sctrl_test_statistic.h"

#include "instruments/transport/test_case/db_test_statistics.h"

SCtrlTestStatistic::SCtrlTestStatistic(DbTestStatistics& statistics)
    : SCtrlStatistic("StatisticsDbObject"), statistics_(statistics) {
    statistics_.Register(this, 0x04);
}

SCtrlTestStatistic::~SCtrlTestStatistic() { statistics_.Unregister(this); }

DbObject* SCtrlTestStatistic::GetDbObject() { return &statistics_; }

// The value as it came; clients read the states, so nobody is told.
void SCtrlTestStatistic::Update(Subject*, Argument*) {
    // A start time of 0 makes both members Unapplicable, even if the elapsed time holds a value; a
    // start time of 5 makes both ReadOnly.
    const std::uint32_t state = statistics_.StartTime().GetValue() != 0 ? ObjectStateReadOnly : ObjectStateUnapplicable;
    statistics_.StartTime().SetState(state);
    statistics_.ElapsedTime().SetState(state);
}
