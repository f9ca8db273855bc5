#pragma once
// The energy interfaces of OstranLib: power reserved under a module
// identifier that the caller chooses (IReserveEnergy, IReserveVPower), and
// the module energy accounts (IModuleEnergy, IModuleReserveEnergy). Rail
// currents are in the order 3.3 V, 5 V, +12 V, -12 V.
#include "hardware_access/service/ostran_lib.h"

struct IReserveEnergy : IUnknown {
    static constexpr IID iid = IID_IReserveEnergy;
    virtual HRESULT ReservePower(USHORT moduleId, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) = 0;  // 3
    virtual HRESULT ReleasePower(USHORT moduleId, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) = 0;  // 4

protected:
    ~IReserveEnergy() = default;
};

struct IReserveVPower : IUnknown {
    static constexpr IID iid = IID_IReserveVPower;
    virtual HRESULT ReserveVPower(USHORT moduleId, LONG lVPower) = 0;  // 3
    virtual HRESULT ReleaseVPower(USHORT moduleId, LONG lVPower) = 0;  // 4

protected:
    ~IReserveVPower() = default;
};

// One module's energy account; its last release closes the account.
struct IModuleReserveEnergy : IUnknown {
    static constexpr IID iid = "{564F98BE-8E20-48E8-8B1B-13693B80FE2B}"_guid;
    virtual HRESULT ReservePower(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) = 0;  // 3
    virtual HRESULT ReleasePower(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) = 0;  // 4
    virtual HRESULT put_PowerThreshold(LONG watts) = 0;                                    // 5

protected:
    ~IModuleReserveEnergy() = default;
};

struct IModuleEnergy : IUnknown {
    static constexpr IID iid = IID_IModuleEnergy;
    virtual HRESULT CreateModuleReserveEnergy(LONG card, LONG link, LONG unit, LONG slot, LONG slotQty,
                                              IModuleReserveEnergy** pVal) = 0;  // 3

protected:
    ~IModuleEnergy() = default;
};

inline constexpr CLSID CLSID_ModuleReserveEnergy = "{73589C2B-2DDE-42CD-90DE-65FA8726F147}"_guid;

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IReserveEnergy>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IReserveVPower>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleReserveEnergy>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleEnergy>();

// Clients of other processes reach them through proxies.
inline const quor::com::MarshalledInterfaces<IReserveEnergy, IReserveVPower, IModuleReserveEnergy, IModuleEnergy>
    kMarshalledOstranEnergy;
