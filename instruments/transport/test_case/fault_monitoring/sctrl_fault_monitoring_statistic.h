#pragma once
// The fault monitoring record's own state: supported and applicable, never
// pending done, so PENDING from the first evaluation on. Its member keeps
// the state it was built with.
#include "instruments/transport/test_case/state/sctrl_statistic.h"

class DbFaultMonitoringStatistic;

class SCtrlFaultMonitoringStatistic : public SCtrlStatistic {
public:
    // Observes the record with type 2.
    explicit SCtrlFaultMonitoringStatistic(DbFaultMonitoringStatistic& statistic);
    ~SCtrlFaultMonitoringStatistic() override;

    DbObject* GetDbObject() override;
    bool IsReady() override { return true; }
    bool IsApplicable() override { return true; }

    void ResetDbObjects();
    void ProcessNotification(Subject* subject, Argument* argument);
    void Update(Subject* subject, Argument* argument) override { ProcessNotification(subject, argument); }

private:
    DbFaultMonitoringStatistic& statistic_;
};
