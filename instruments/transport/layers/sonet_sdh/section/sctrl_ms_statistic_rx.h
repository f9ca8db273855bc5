#pragma once
// The controller of the multiplex section statistics: service-disruption
// triggers of the MS layer.
#include "instruments/transport/database/state/sctrl_app_statistic_with_sdt.h"

class SCtrlMsStatisticRx : public SCtrlAppStatisticWithSdt {
public:
    SCtrlMsStatisticRx(DbBaseStatistic& statistic, DbAppParamBase& parameters, DbSdtTriggers& triggers)
        : SCtrlAppStatisticWithSdt(statistic, parameters, triggers, ESdtLayerMs, "MsStatisticRx") {}
};
