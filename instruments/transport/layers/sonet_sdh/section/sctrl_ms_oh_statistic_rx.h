#pragma once
// The controller of one timeslot's received multiplex section overhead.
#include "instruments/transport/database/state/sctrl_app_statistic.h"

class SCtrlMsOhStatisticRx : public SCtrlAppStatistic {
public:
    SCtrlMsOhStatisticRx(DbBaseStatistic& statistic, DbAppParamBase& parameters)
        : SCtrlAppStatistic(statistic, parameters, "MsOhStatisticRx") {}
};
