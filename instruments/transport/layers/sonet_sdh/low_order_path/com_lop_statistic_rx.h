#pragma once
// The low-order path receiver's alarms, errors, received trace and label
// for a client, over the application's DbLpStatisticRx. Alarms and errors
// are snapshots: each call hands out a new item holding a copy of the
// member, current from the module; a type the record has no member of is
// "Invalid value", and no item is made.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/db_lp_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/lop_interfaces.h"

namespace quor::transport {

class ComLopStatisticRx
    : public LayerCom<ComLopStatisticRx, CLSID_ComLopStatisticRx, ILopStatisticRx, DbLpStatisticRx> {
public:
    QUOR_LAYER_METHODS(ILopStatisticRx)
    HRESULT GetAlarm(ELopAlarmType type, IAlarm** alarm) override;
    HRESULT GetError(ELopErrorType type, IError** error) override;

private:
    template <class Item>
    HRESULT HandOutKnown(LayerMap map, LONG key, typename Item::interface_type** out);
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComLopStatisticRx)
