#pragma once
// The controller of the received path overhead bytes: the statistics rules
// alone.
#include "instruments/transport/test_case/state/sctrl_app_statistic.h"

class DbBasePathOhStatisticRx;

class SCtrlBasePathOhStatisticRx : public SCtrlAppStatistic {
public:
    SCtrlBasePathOhStatisticRx(DbBasePathOhStatisticRx& statistic, DbAppParamBase& parameters);

protected:
    bool WatchesEveryInput() const override { return true; }
};
