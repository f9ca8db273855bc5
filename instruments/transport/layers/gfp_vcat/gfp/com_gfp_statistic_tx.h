#pragma once
// The transmitted GFP frame stream's counters and percentages for a
// client, over the application's DbGfpGlobalStatisticTx.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_statistic_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

namespace quor::transport {

class ComGfpStatisticTx : public LayerCom<ComGfpStatisticTx, CLSID_ComGfpStatisticTx, IGfpStatisticTx,
                                          DbGfpGlobalStatisticTx> {
public:
    QUOR_LAYER_METHODS(IGfpStatisticTx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpStatisticTx)
