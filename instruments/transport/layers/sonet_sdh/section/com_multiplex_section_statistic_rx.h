#pragma once
// The multiplex section receiver's alarms (AIS, RDI) and errors (B2, REI)
// for a client, over the application's DbMsStatisticRx: each call hands out
// a new item holding a copy of the member, current from the module. A type
// whose low byte names no member is E_UNEXPECTED and adds nothing.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

QUOR_LAYER_COM_CLASS(MultiplexSectionStatisticRx, DbMsStatisticRx)
