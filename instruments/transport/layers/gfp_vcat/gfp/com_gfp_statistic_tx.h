#pragma once
// The transmitted GFP frame stream's counters and percentages for a
// client, over the application's DbGfpGlobalStatisticTx.
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_statistic_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_statistic_com.h"

namespace quor::transport {

class ComGfpStatisticTx : public GfpStatisticCom<ComGfpStatisticTx, CLSID_ComGfpStatisticTx, IGfpStatisticTx,
                                                 DbGfpGlobalStatisticTx> {
public:
    QUOR_LAYER_METHODS(IGfpStatisticTx)
    HRESULT GetCounter(EGfpCounterTypeTx type, ICounter** counter) override { return CounterOf(type, counter); }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpStatisticTx)
