#pragma once
// The multiplex section overhead one timeslot receives, for a client, over
// one DbMsOhStatisticRx: its 18 bytes on every timeslot (the index's low
// byte; "Invalid value" above 17), and the S1, SS-bit and APS fields
// decoded from them on timeslot 1 alone (elsewhere S_FALSE, the out value
// untouched). The ring view of a field reads the bits the linear view does.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

QUOR_LAYER_COM_CLASS(MultiplexSectionOhStatisticRx, DbMsOhStatisticRx)
