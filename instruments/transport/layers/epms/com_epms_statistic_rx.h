#pragma once
// The error performance counters of one record for a client, read-only:
// each property is the value the module last sent, brought up to date
// first while no client watches the record.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/epms/db_epms_statistic_rx.h"
#include "instruments/transport/layers/epms/epms_interfaces.h"

namespace quor::transport {

class ComEpmsStatisticRx
    : public LayerCom<ComEpmsStatisticRx, CLSID_ComEpmsStatisticRx, IEpmsStatisticRx, DbEpmsStatisticRx> {
public:
    QUOR_LAYER_METHODS(IEpmsStatisticRx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComEpmsStatisticRx)
template <>
inline constexpr bool kLayerEventsHelped<IEpmsStatisticRxEvents> = false;
