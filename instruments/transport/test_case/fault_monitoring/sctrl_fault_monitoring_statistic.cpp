/*
 * Observes the fault record and recomputes its state code on each notification, telling external
 * clients when the code has changed.
 */
#include "instruments/transport/test_case/fault_monitoring/sctrl_fault_monitoring_statistic.h"

#include "instruments/transport/test_case/fault_monitoring/db_fault_monitoring_statistic.h"

SCtrlFaultMonitoringStatistic::SCtrlFaultMonitoringStatistic(DbFaultMonitoringStatistic& statistic)
    : SCtrlStatistic("StatisticsDbObject"), statistic_(statistic) {
    statistic_.Register(this, 0x02);
}

// The record must outlive this controller, which takes itself off the observer list here.
SCtrlFaultMonitoringStatistic::~SCtrlFaultMonitoringStatistic() { statistic_.Unregister(this); }

DbObject* SCtrlFaultMonitoringStatistic::GetDbObject() { return &statistic_; }

void SCtrlFaultMonitoringStatistic::ResetDbObjects() {
    statistic_.SetDefaults();
    // Evaluates the state again after the defaults are set; both arguments are ignored, so null
    // will do.
    ProcessNotification(&statistic_, nullptr);
}

// The object's code only: the walk is not handed to the member.
void SCtrlFaultMonitoringStatistic::ProcessNotification(Subject*, Argument*) {
    const std::uint32_t old_code = statistic_.GetState();
    const std::uint32_t code = Unbounded()(old_code, GetCondition().GetFlags());
    statistic_.SetState(code);
    // An unchanged code is not announced.
    if (code != old_code) statistic_.NotifyExternalClients();
}
