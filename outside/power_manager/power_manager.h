#pragma once
// The portable platform's power manager "Quor.PowerMngVkt70.PowerMng", an
// outside component: what the hardware model calls of it and the events
// it fires. Every interface derives from IUnknown; positions are counted
// from 0 at QueryInterface.
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

namespace PowerMng {

inline constexpr CLSID CLSID_PowerMng = "{971E47B1-7448-4826-829D-D3F5948ABC5B}"_guid;
inline constexpr char kPowerMngProgId[] = "Quor.PowerMngVkt70.PowerMng";
inline constexpr char16_t kPowerMngSource[] = u"Quor.PowerMngVkt70.PowerMng";

// A reservation for which there is not enough power, with kPowerMngSource
// as its error object's source.
inline constexpr HRESULT POWERMNG_E_NO_POWER = static_cast<HRESULT>(0xC0049001);

// The reference the model keeps; battery methods take the battery's index.
struct IPowerMngInfo : IUnknown {
    static constexpr IID iid = "{89E6B48B-4435-4E89-8ECF-55C0D09D225A}"_guid;
    virtual HRESULT DeviceQuantity(LONG* count) = 0;                              // 3
    virtual HRESULT AcLineStatus(VARIANT_BOOL* on_line) = 0;                      // 4
    virtual HRESULT CurrentCapacity(LONG* percent) = 0;                           // 5
    virtual HRESULT EstimatedTimeLeft(LONG* seconds) = 0;                         // 6
    virtual HRESULT BatteryPresent(LONG index, VARIANT_BOOL* present) = 0;        // 7
    virtual HRESULT BatteryName(LONG index, BSTR* name) = 0;                      // 8
    virtual HRESULT BatteryManufacturer(LONG index, BSTR* manufacturer) = 0;      // 9
    virtual HRESULT BatteryChemistry(LONG index, BSTR* chemistry) = 0;            // 10
    virtual HRESULT BatteryDesignedCapacity(LONG index, LONG* milliwatts) = 0;    // 11
    virtual HRESULT BatteryFullChargedCapacity(LONG index, LONG* milliwatts) = 0; // 12
    virtual HRESULT BatteryCurrentCapacity(LONG index, LONG* milliwatts) = 0;     // 13
    virtual HRESULT BatteryPowerState(LONG index, LONG* state) = 0;               // 14

protected:
    ~IPowerMngInfo() = default;
};

// Rail currents in the order 3.3 V, 5 V, +12 V, -12 V.
struct IPowerMngEnergy : IUnknown {
    static constexpr IID iid = "{B8CCA690-8137-4F18-8E0D-E506118967CB}"_guid;
    using IUnknown::Release;  // beside the release of power
    virtual HRESULT Reserve(USHORT module_id, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) = 0;  // 3
    virtual HRESULT Release(USHORT module_id, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) = 0;  // 4

protected:
    ~IPowerMngEnergy() = default;
};

struct IPowerMngModuleEnergy : IUnknown {
    static constexpr IID iid = "{BBA1D676-EF66-4EAE-B9F5-8264188918C6}"_guid;
    using IUnknown::Release;  // beside the release of power
    virtual HRESULT OpenAccount(LONG card, LONG link, LONG unit, LONG slot, LONG slot_count, LONG* account) = 0;  // 3
    virtual HRESULT SetThreshold(LONG account, LONG watts) = 0;                                                  // 4
    virtual HRESULT Reserve(LONG account, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) = 0;               // 5
    virtual HRESULT Release(LONG account, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) = 0;               // 6
    virtual HRESULT CloseAccount(LONG account) = 0;                                                              // 7

protected:
    ~IPowerMngModuleEnergy() = default;
};

struct IPowerMngVPower : IUnknown {
    static constexpr IID iid = "{971A1D70-615A-4249-97B2-8061807FAAC4}"_guid;
    using IUnknown::Release;  // beside the release of power
    virtual HRESULT Reserve(USHORT module_id, LONG power) = 0;  // 3
    virtual HRESULT Release(USHORT module_id, LONG power) = 0;  // 4

protected:
    ~IPowerMngVPower() = default;
};

// The fan and temperature object, as the model holds it; the model calls
// none of its methods, it only connects the thermal events to it.
struct IPowerMngFanTemperature : IUnknown {
    static constexpr IID iid = "{E80D521E-696E-4686-A316-F51B00DBF281}"_guid;

protected:
    ~IPowerMngFanTemperature() = default;
};

// Hands out the fan and temperature object.
struct IPowerMngThermal : IUnknown {
    static constexpr IID iid = "{C05DB445-0A95-4B3D-BCA5-858C5F196195}"_guid;
    virtual HRESULT GetFanTemperature(IPowerMngFanTemperature** object) = 0;  // 3

protected:
    ~IPowerMngThermal() = default;
};

// ---- events ------------------------------------------------------------------

// The events as the power manager fires them.
struct _IPowerMngEvents : quor::com::DispInterface {
    static constexpr IID iid = "{37ECEC0E-982B-4EF3-B28D-0CAD60482C83}"_guid;
};
inline constexpr DISPID DISPID_AcLineStatus = 1;       // on line (VT_BOOL)
inline constexpr DISPID DISPID_CurrentCapacity = 2;    // percent
inline constexpr DISPID DISPID_EstimatedTimeLeft = 3;  // seconds
inline constexpr DISPID DISPID_DeviceChange = 4;
inline constexpr DISPID DISPID_CriticalTemperature = 5;

// The budget spy: currents as 16-bit values (3.3 V, 5 V, +12 V, -12 V),
// power and module identifiers as 32-bit ones.
struct _IPowerMngSpyEvents : quor::com::DispInterface {
    static constexpr IID iid = "{37E8B498-D4DF-4595-A1B7-0BD8B6834316}"_guid;
};
inline constexpr DISPID DISPID_SpyPlatformAvailable = 1;  // four currents, total power
inline constexpr DISPID DISPID_SpyPlatformUse = 2;        // four currents, total power
inline constexpr DISPID DISPID_SpyModuleReserve = 3;      // module, four currents, total power
inline constexpr DISPID DISPID_SpyModuleRelease = 4;      // the same
inline constexpr DISPID DISPID_SpyModuleFailed = 5;       // the same
inline constexpr DISPID DISPID_SpyChargerFailed = 6;
inline constexpr DISPID DISPID_SpyCharger = 7;  // power in mW

// Fired by the fan and temperature object.
struct _IPowerMngThermalEvents : quor::com::DispInterface {
    static constexpr IID iid = "{23970BE7-1872-455B-8B4A-08A6C4E56421}"_guid;
};
inline constexpr DISPID DISPID_FanSpeed = 1;         // fan number, fan speed
inline constexpr DISPID DISPID_RoomTemperature = 2;  // temperature

}  // namespace PowerMng

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngInfo>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngEnergy>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngModuleEnergy>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngVPower>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngFanTemperature>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngThermal>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::_IPowerMngThermalEvents>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::_IPowerMngEvents>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::_IPowerMngSpyEvents>();
