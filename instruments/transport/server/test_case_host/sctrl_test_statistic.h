#pragma once
// The start time and running timer of the test apply once a test has
// started (a start time other than 0).
#include "instruments/transport/test_case/state/sctrl_statistic.h"

class DbTestStatistics;

class SCtrlTestStatistic : public SCtrlStatistic {
public:
    // Observes the record with type 4.
    explicit SCtrlTestStatistic(DbTestStatistics& statistics);
    ~SCtrlTestStatistic() override;

    void Update(Subject* subject, Argument* argument) override;
    DbObject* GetDbObject() override;
    bool IsReady() override { return true; }
    bool IsApplicable() override { return true; }

private:
    DbTestStatistics& statistics_;
};
