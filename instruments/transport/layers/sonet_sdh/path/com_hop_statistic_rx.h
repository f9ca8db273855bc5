#pragma once
// The high-order path receiver's alarms, errors, received trace and signal
// label, for a client, over the application's "Statistic" record.
#include "instruments/transport/layers/sonet_sdh/path/com_base_path_statistic_rx.h"

namespace quor::transport {

class ComHopStatisticRx : public ComBasePathStatisticRx<ComHopStatisticRx, CLSID_ComHopStatisticRx, IHopStatisticRx> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComHopStatisticRx)
