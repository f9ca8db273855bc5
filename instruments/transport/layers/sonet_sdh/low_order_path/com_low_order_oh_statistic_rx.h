#pragma once
// The low-order path receiver's overhead bytes for a client, over the
// application's DbLpOhStatisticRx.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/db_lp_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/lop_interfaces.h"

namespace quor::transport {

class ComLowOrderOhStatisticRx : public LayerCom<ComLowOrderOhStatisticRx, CLSID_ComLowOrderOhStatisticRx,
                                                 ILowOrderOhStatisticRx, DbLpOhStatisticRx> {
public:
    QUOR_LAYER_METHODS(ILowOrderOhStatisticRx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComLowOrderOhStatisticRx)
