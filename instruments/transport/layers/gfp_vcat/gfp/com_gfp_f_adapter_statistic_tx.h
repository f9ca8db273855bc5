#pragma once
// The GFP-F adapter transmitter's discarded packets for a client, over the
// application's DbGfpFAdapterStatisticTx: one counter, whatever the type.
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_f_adapter_statistic_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_adapter_interfaces.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_statistic_com.h"

namespace quor::transport {

class ComGfpFAdapterStatisticTx
    : public GfpStatisticCom<ComGfpFAdapterStatisticTx, CLSID_ComGfpFAdapterStatisticTx, IGfpFAdapterStatisticTx,
                             DbGfpFAdapterStatisticTx> {
public:
    HRESULT GetCounter(EGfpFAdapterCounterTypeTx, ICounter** counter) override { return CounterOf(0, counter); }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpFAdapterStatisticTx)
