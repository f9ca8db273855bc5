// The dispatch tables of the interfaces ostran_lib.h declares: made once here, not
// in every file that includes it.
#include "hardware_access/service/ostran_lib.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin>() {
    static const DispatchTable table{QUOR_IKELDRIN_METHODS(QUOR_OSTRAN_ROW_IKeldrin)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin2>() {
    static const DispatchTable table{QUOR_IKELDRIN2_METHODS(QUOR_OSTRAN_ROW_IKeldrin2)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin3>() {
    static const DispatchTable table{
        QUOR_IKELDRIN3_HEAD(QUOR_OSTRAN_ROW_IKeldrin3) QUOR_IKELDRIN3_NAME(QUOR_OSTRAN_ROW_IKeldrin3)
            QUOR_IKELDRIN3_ALL(QUOR_OSTRAN_ROW_IKeldrin3) QUOR_IKELDRIN3_TAIL(QUOR_OSTRAN_ROW_IKeldrin3)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin4>() {
    static const DispatchTable table{QUOR_IKELDRIN4_METHODS(QUOR_OSTRAN_ROW_IKeldrin4)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IHaTrigger>() {
    static const DispatchTable table{QUOR_IHATRIGGER_METHODS(QUOR_OSTRAN_ROW_IHaTrigger)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrinDispatch>() {
    static const DispatchTable table{QUOR_IKELDRINDISPATCH_METHODS(QUOR_OSTRAN_ROW_IKeldrinDispatch)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IHaWatch>() {
    static const DispatchTable table{
        method(1, "Watch", &IHaWatch::Watch),
        method(2, "Flash", &IHaWatch::Flash),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleReservation>() {
    static const DispatchTable table{
        method(1, "ReserveModule", &IModuleReservation::ReserveModule),
        method(2, "ReserveModuleFromHandle", &IModuleReservation::ReserveModuleFromHandle),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_IKeldrinEvents>() {
    static const DispatchTable table{
        event<SHORT>(1, "AcLineStatusChanged", {VT_BOOL}),
        event<LONG>(2, "CurrentCapacityChanged"),
        event<LONG>(3, "EstimatedTimeLeftChanged"),
        event<>(4, "DeviceChanged"),
        event<>(5, "CriticalTemperature"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_IKeldrinSpyEvents>() {
    // The powers of the four supplies (vcc3, vcc5, vcc12P, vcc12N), then the total.
    static const DispatchTable table{
        event<SHORT, SHORT, SHORT, SHORT, LONG>(1, "SpyPlatformAvailable"),
        event<SHORT, SHORT, SHORT, SHORT, LONG>(2, "SpyPlatformUse"),
        event<LONG, SHORT, SHORT, SHORT, SHORT, LONG>(3, "SpyModuleReserve"),
        event<LONG, SHORT, SHORT, SHORT, SHORT, LONG>(4, "SpyModuleRelease"),
        event<LONG, SHORT, SHORT, SHORT, SHORT, LONG>(5, "SpyModuleFailed"),
        event<>(6, "SpyChargerFailed"),
        event<LONG>(7, "SpyCharger"),
        event<LONG, LONG>(8, "SpyFanSpeed"),
        event<LONG>(9, "SpyRoomTemperature"),
    };
    return table;
}
