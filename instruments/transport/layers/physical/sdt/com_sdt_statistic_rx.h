#pragma once
// The service disruption results for a client, over the application's
// DbSdtStatisticRx, which the module owns. Each time reads as VT_CY whose
// 64-bit field is the member's value, unscaled; the alarm is a snapshot.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_statistic_rx.h"
#include "instruments/transport/layers/physical/sdt/sdt_interfaces.h"

namespace quor::transport {

class ComSdtStatisticRx
    : public LayerCom<ComSdtStatisticRx, CLSID_ComSdtStatisticRx, ISdtStatisticRx, DbSdtStatisticRx> {
public:
    QUOR_LAYER_METHODS(ISdtStatisticRx)
    HRESULT get_ShortestTime(VARIANT* time) override { return ReadTime<&DbSdtStatisticRx::ShortestTime>(time); }
    HRESULT get_LongestTime(VARIANT* time) override { return ReadTime<&DbSdtStatisticRx::LongestTime>(time); }
    HRESULT get_LastTime(VARIANT* time) override { return ReadTime<&DbSdtStatisticRx::LastTime>(time); }
    HRESULT get_AverageTime(VARIANT* time) override { return ReadTime<&DbSdtStatisticRx::AverageTime>(time); }
    HRESULT get_TotalCount(VARIANT* count) override { return ReadTime<&DbSdtStatisticRx::TotalCount>(count); }
    HRESULT get_TotalTime(VARIANT* time) override { return ReadTime<&DbSdtStatisticRx::TotalTime>(time); }

private:
    // The VARIANT's type is set, its former content left as it was.
    template <auto Member>
    HRESULT ReadTime(VARIANT* out) {
        return Frame(ISdtStatisticRx::iid, [&] {
            DbSdtStatisticRx* statistic = Require(out);
            DbObjectKey key(statistic);
            out->vt = VT_CY;
            out->cyVal.int64 = static_cast<LONGLONG>(statistic->Read((statistic->*Member)()));
        });
    }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComSdtStatisticRx)
