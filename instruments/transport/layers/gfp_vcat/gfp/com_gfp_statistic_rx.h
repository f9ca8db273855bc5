#pragma once
// The received GFP frame stream's LFD alarm, errors, counters and
// percentages for a client, over the application's DbGfpGlobalStatisticRx.
// Items are snapshots: each call hands out a new one, current from the
// module.
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_statistic_com.h"

namespace quor::transport {

class ComGfpStatisticRx : public GfpStatisticCom<ComGfpStatisticRx, CLSID_ComGfpStatisticRx, IGfpStatisticRx,
                                                 DbGfpGlobalStatisticRx> {
public:
    QUOR_LAYER_METHODS(IGfpStatisticRx)
    // LFD, whatever the type: it is the only alarm.
    HRESULT GetAlarm(EGfpAlarmTypeRx, IAlarm** alarm) override {
        return KeyedOf<ComAlarm>(LayerMap::Alarm, GfpAlarmTypeRxLfd, alarm);
    }
    HRESULT GetError(EGfpErrorTypeRx type, IError** error) override {
        return KeyedOf<ComError>(LayerMap::Error, type, error);
    }
    HRESULT GetCounter(EGfpCounterTypeRx type, ICounter** counter) override { return CounterOf(type, counter); }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpStatisticRx)
