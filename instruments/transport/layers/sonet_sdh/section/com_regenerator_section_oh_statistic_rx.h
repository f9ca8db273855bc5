#pragma once
// The nine regenerator section overhead bytes one timeslot receives, for a
// client, over one DbRsOhStatisticRx.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

QUOR_LAYER_COM_CLASS(RegeneratorSectionOhStatisticRx, DbRsOhStatisticRx)
