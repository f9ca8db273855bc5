#pragma once
// One GFP channel's statistics for a client in either direction: snapshots
// of the received alarms, errors and counters, or of the transmitted
// counters.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_statistic_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_channel_interfaces.h"

namespace quor::transport {

class ComGfpChannelStatisticRx
    : public LayerCom<ComGfpChannelStatisticRx, CLSID_ComGfpChannelStatisticRx, IGfpChannelStatisticRx,
                      DbGfpSignalStatisticRx> {
public:
    QUOR_LAYER_METHODS(IGfpChannelStatisticRx)
};

class ComGfpChannelStatisticTx
    : public LayerCom<ComGfpChannelStatisticTx, CLSID_ComGfpChannelStatisticTx, IGfpChannelStatisticTx,
                      DbGfpSignalStatisticTx> {
public:
    QUOR_LAYER_METHODS(IGfpChannelStatisticTx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpChannelStatisticRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpChannelStatisticTx)
