#pragma once
// One GFP channel's statistics for a client in either direction: snapshots
// of the received alarms, errors and counters, or of the transmitted
// counters.
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_statistic_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_channel_interfaces.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_statistic_com.h"

namespace quor::transport {

class ComGfpChannelStatisticRx
    : public GfpStatisticCom<ComGfpChannelStatisticRx, CLSID_ComGfpChannelStatisticRx, IGfpChannelStatisticRx,
                             DbGfpSignalStatisticRx> {
public:
    HRESULT GetAlarm(EGfpChannelAlarmTypeRx type, IAlarm** alarm) override {
        return KeyedOf<ComAlarm>(LayerMap::Alarm, type, alarm);
    }
    HRESULT GetError(EGfpChannelErrorTypeRx type, IError** error) override {
        return KeyedOf<ComError>(LayerMap::Error, type, error);
    }
    HRESULT GetCounter(EGfpChannelCounterTypeRx type, ICounter** counter) override { return CounterOf(type, counter); }
};

class ComGfpChannelStatisticTx
    : public GfpStatisticCom<ComGfpChannelStatisticTx, CLSID_ComGfpChannelStatisticTx, IGfpChannelStatisticTx,
                             DbGfpSignalStatisticTx> {
public:
    HRESULT GetCounter(EGfpChannelCounterTypeTx type, ICounter** counter) override { return CounterOf(type, counter); }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpChannelStatisticRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpChannelStatisticTx)
