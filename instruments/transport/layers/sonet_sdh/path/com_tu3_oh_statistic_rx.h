#pragma once
// The TU-3 receiver's path overhead bytes, for a client, over the
// application's "OhStatistic" record.
#include "instruments/transport/layers/sonet_sdh/path/com_base_path_oh_statistic_rx.h"

namespace quor::transport {

class ComTu3OhStatisticRx : public ComBasePathOhStatisticRx<ComTu3OhStatisticRx, CLSID_ComTu3OhStatisticRx, ITu3OhStatisticRx> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComTu3OhStatisticRx)
