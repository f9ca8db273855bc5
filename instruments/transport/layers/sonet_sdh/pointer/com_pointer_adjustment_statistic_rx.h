#pragma once
// The received pointer and its event counters for a client, over the
// application's DbPtrStatisticRx, which the module owns: each count as VT_CY
// holding the count itself, each seconds value as its 32 bits in a LONG. The
// pointer's bounds are VT_I4 0 and 65535.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/pointer/db_ptr_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/pointer/pointer_interfaces.h"

namespace quor::transport {

class ComPointerAdjustmentStatisticRx
    : public LayerCom<ComPointerAdjustmentStatisticRx, CLSID_ComPointerAdjustmentStatisticRx,
                      IPointerAdjustmentStatisticRx, DbPtrStatisticRx> {
public:
    QUOR_LAYER_METHODS(IPointerAdjustmentStatisticRx)

protected:
    bool OwnBound(DbPtrStatisticRx&, const std::string& member, bool maximum, VARIANT* value) override {
        if (member != "CurrentPointerValue") return false;
        value->vt = VT_I4;
        value->lVal = maximum ? 65535 : 0;
        return true;
    }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComPointerAdjustmentStatisticRx)
