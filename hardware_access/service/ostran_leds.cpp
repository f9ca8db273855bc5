// The dispatch tables of the interfaces ostran_leds.h declares: made once here, not
// in every file that includes it.
#include "hardware_access/service/ostran_leds.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ILaserLed>() {
    static const DispatchTable table{
        method(1, "ChangeLaserLedState", &ILaserLed::ChangeLaserLedState,
               {VT_BOOL, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY})
            .help({}, "NewState, card, link, unit, slot"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IPlatformLed>() {
    using I = IPlatformLed;
    static const DispatchTable table{
        prop_get(1, "LockLed", &I::get_LockLed, {VT_BOOL}),
        prop_put(1, "LockLed", &I::put_LockLed, {VT_BOOL}),
        prop_get(2, "RemoteLed", &I::get_RemoteLed, {VT_BOOL}),
        prop_put(2, "RemoteLed", &I::put_RemoteLed, {VT_BOOL}),
    };
    return table;
}
