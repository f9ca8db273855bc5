/*
 * Gives a client alarm and error items from the receiver's statistics. Both getters go through
 * HandOutKnown, which looks the type up inside Frame and calls HandOut only when that succeeded.
 */
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_lop_statistic_rx.h"

namespace quor::transport {

template <class Item>
HRESULT ComLopStatisticRx::HandOutKnown(LayerMap map, LONG key, typename Item::interface_type** out) {
    const HRESULT known = Frame(ILopStatisticRx::iid, [&] {
        DbLpStatisticRx* statistic = RequireDbObjectAs<DbLpStatisticRx>();
        if (!statistic->Members().FindKeyed(map, static_cast<int>(key & 0xFF)))
            throw ExceptionInvalidArgumentError("Invalid value", "ComLopStatisticRx", __LINE__);
    });
    // On failure the caller's pointer is cleared, unless it is null itself, so no stale item can
    // be used.
    if (FAILED(known) && out) *out = nullptr;
    return FAILED(known) ? known : HandOut<Item>(key, out);
}

HRESULT ComLopStatisticRx::GetAlarm(ELopAlarmType type, IAlarm** alarm) {
    return HandOutKnown<ComAlarm>(LayerMap::Alarm, type, alarm);
}
HRESULT ComLopStatisticRx::GetError(ELopErrorType type, IError** error) {
    return HandOutKnown<ComError>(LayerMap::Error, type, error);
}

}  // namespace quor::transport
