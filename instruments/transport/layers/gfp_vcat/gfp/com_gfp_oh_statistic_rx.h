#pragma once
// The header fields of one kind of received GFP frame for a client, over
// one DbGfpGlobalOhStatisticRx; each field's state says whether it means
// anything now.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_oh_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

namespace quor::transport {

class ComGfpOhStatisticRx : public LayerCom<ComGfpOhStatisticRx, CLSID_ComGfpOhStatisticRx, IGfpOhStatisticRx,
                                            DbGfpGlobalOhStatisticRx> {
public:
    QUOR_LAYER_METHODS(IGfpOhStatisticRx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpOhStatisticRx)
