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
const quor::com::DispatchTable& quor::com::dispatch_table<ILaserLed>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IPlatformLed>();

inline const quor::com::MarshalledInterfaces<ILaserLed, IPlatformLed> kMarshalledOstranLeds;
