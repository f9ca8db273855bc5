#pragma once
// The GFP-F adapter receiver's discarded frames for a client, over the
// application's DbGfpFAdapterStatisticRx: one counter, whatever the type.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_f_adapter_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_adapter_interfaces.h"

namespace quor::transport {

class ComGfpFAdapterStatisticRx
    : public LayerCom<ComGfpFAdapterStatisticRx, CLSID_ComGfpFAdapterStatisticRx, IGfpFAdapterStatisticRx,
                      DbGfpFAdapterStatisticRx> {
public:
    QUOR_LAYER_METHODS(IGfpFAdapterStatisticRx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpFAdapterStatisticRx)
