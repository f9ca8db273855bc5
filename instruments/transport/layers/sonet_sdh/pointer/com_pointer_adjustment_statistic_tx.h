#pragma once
// The pointer the transmitter sends, for a client, over the application's
// DbPtrStatisticTx, which the module owns.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/pointer/db_ptr_statistic_tx.h"
#include "instruments/transport/layers/sonet_sdh/pointer/pointer_interfaces.h"

namespace quor::transport {

class ComPointerAdjustmentStatisticTx
    : public LayerCom<ComPointerAdjustmentStatisticTx, CLSID_ComPointerAdjustmentStatisticTx,
                      IPointerAdjustmentStatisticTx, DbPtrStatisticTx> {
public:
    QUOR_LAYER_METHODS(IPointerAdjustmentStatisticTx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComPointerAdjustmentStatisticTx)
