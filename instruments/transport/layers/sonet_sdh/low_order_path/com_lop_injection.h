#pragma once
// The low-order path's injection for a client: BIP-2 and REI errors, its
// alarms and the J2 path trace, over the application's DbLpInjection.
#include "instruments/transport/layers/common/layer_traced_com.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/db_lp_injection.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/lop_interfaces.h"

namespace quor::transport {

class ComLopInjection : public LayerTracedCom<ComLopInjection, CLSID_ComLopInjection, ILopInjection, DbLpInjection,
                                              ELopErrorType, ELopAlarmType> {
public:
    QUOR_LAYER_METHODS(ILopInjection)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComLopInjection)
