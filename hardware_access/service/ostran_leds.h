#pragma once
// The network model's indicator lights: the portable platform's laser LED,
// which instrument servers keep lit while any module's laser is on, and the
// lock and remote LEDs of the rack units. Booleans are VARIANT_BOOL; any
// non-zero value given counts as true.
#include "hardware_access/service/ostran_lib.h"

struct ILaserLed : IUnknown {
    static constexpr IID iid = IID_ILaserLed;
    // The location is that of the module whose laser changed.
    virtual HRESULT ChangeLaserLedState(VARIANT_BOOL NewState, SHORT card, SHORT link, SHORT unit, SHORT slot) = 0;

protected:
    ~ILaserLed() = default;
};

struct IPlatformLed : IUnknown {
    static constexpr IID iid = IID_IPlatformLed;
    // Lit when lit at any unit; the put switches every unit.
    virtual HRESULT get_LockLed(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_LockLed(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_RemoteLed(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_RemoteLed(VARIANT_BOOL newVal) = 0;

protected:
    ~IPlatformLed() = default;
};

template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<ILaserLed>() {
    static const DispatchTable table{
        method(1, "ChangeLaserLedState", &ILaserLed::ChangeLaserLedState,
               {VT_BOOL, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY}),
    };
    return table;
}
template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<IPlatformLed>() {
    using I = IPlatformLed;
    static const DispatchTable table{
        prop_get(1, "LockLed", &I::get_LockLed, {VT_BOOL}),
        prop_put(1, "LockLed", &I::put_LockLed, {VT_BOOL}),
        prop_get(2, "RemoteLed", &I::get_RemoteLed, {VT_BOOL}),
        prop_put(2, "RemoteLed", &I::put_RemoteLed, {VT_BOOL}),
    };
    return table;
}

inline const quor::com::MarshalledInterfaces<ILaserLed, IPlatformLed> kMarshalledOstranLeds;
