#pragma once
// The high-order path receiver's path overhead bytes, for a client, over the application's "OhStatistic" record.
#include "instruments/transport/layers/sonet_sdh/path/com_base_path_oh_statistic_rx.h"

namespace quor::transport {

class ComHighOrderOhStatisticRx : public ComBasePathOhStatisticRx<ComHighOrderOhStatisticRx, CLSID_ComHighOrderOhStatisticRx, IHighOrderOhStatisticRx> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComHighOrderOhStatisticRx)
