#pragma once
// The regenerator section receiver's alarms (LOF, SEF, TIM), B1 errors and
// received trace for a client, over the application's DbRsStatisticRx.
// Alarms and errors are snapshots: each call hands out a new item holding
// a copy of the member, current from the module.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

QUOR_LAYER_COM_CLASS(RegeneratorSectionStatisticRx, DbRsStatisticRx)
