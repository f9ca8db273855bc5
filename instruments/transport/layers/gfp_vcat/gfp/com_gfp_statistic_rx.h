#pragma once
// The received GFP frame stream's LFD alarm, errors, counters and
// percentages for a client, over the application's DbGfpGlobalStatisticRx.
// Items are snapshots: each call hands out a new one, current from the
// module.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

namespace quor::transport {

class ComGfpStatisticRx : public LayerCom<ComGfpStatisticRx, CLSID_ComGfpStatisticRx, IGfpStatisticRx,
                                          DbGfpGlobalStatisticRx> {
public:
    QUOR_LAYER_METHODS(IGfpStatisticRx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpStatisticRx)
