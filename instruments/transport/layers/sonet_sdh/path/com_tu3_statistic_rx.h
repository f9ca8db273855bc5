#pragma once
// The TU-3 receiver's alarms, errors, received trace and signal label, for a
// client, over the application's "Statistic" record.
#include "instruments/transport/layers/sonet_sdh/path/com_base_path_statistic_rx.h"

namespace quor::transport {

class ComTu3StatisticRx : public ComBasePathStatisticRx<ComTu3StatisticRx, CLSID_ComTu3StatisticRx, ITu3StatisticRx> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComTu3StatisticRx)
