#pragma once
// The GFP-F adapter transmitter's discarded packets for a client, over the
// application's DbGfpFAdapterStatisticTx: one counter, whatever the type.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_f_adapter_statistic_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_adapter_interfaces.h"

namespace quor::transport {

class ComGfpFAdapterStatisticTx
    : public LayerCom<ComGfpFAdapterStatisticTx, CLSID_ComGfpFAdapterStatisticTx, IGfpFAdapterStatisticTx,
                      DbGfpFAdapterStatisticTx> {
public:
    QUOR_LAYER_METHODS(IGfpFAdapterStatisticTx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpFAdapterStatisticTx)
