/*
 * Passes its arguments to the shared statistics controller under a fixed name and adds no member
 * rules.
 */
#include "instruments/transport/test_case/state/sctrl_base_path_oh_statistic_rx.h"

#include "instruments/transport/database/db_base_path_oh_statistic_rx.h"

SCtrlBasePathOhStatisticRx::SCtrlBasePathOhStatisticRx(DbBasePathOhStatisticRx& statistic, DbAppParamBase& parameters)
    : SCtrlAppStatistic(statistic, parameters, "BasePathOhStatisticRx") {}
