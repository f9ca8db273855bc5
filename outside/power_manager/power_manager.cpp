// The dispatch tables of the interfaces power_manager.h declares: made once here, not
// in every file that includes it.
#include "outside/power_manager/power_manager.h"

// Builds one table for each interface of the power manager and each of its event interfaces, tying
// dispatch identifiers to names and to the member functions or event argument types behind them.
// Each specialisation holds its table in a function-local static, so the table is built on the
// first call, once even if threads race, and later calls return a reference to the same object.
// Identifiers count within one interface only: 1 is DeviceQuantity in the first table and Reserve
// in the next.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngInfo>() {
    using I = PowerMng::IPowerMngInfo;
    // Each identifier is the vtable position less 2, since IUnknown fills positions 0 to 2:
    // DeviceQuantity at 3 gets 1, BatteryPowerState at 14 gets 12. VARIANT_BOOL is an alias of a
    // 16-bit integer, so the signature cannot tell it from SHORT; the methods using it list their
    // variant types, one per parameter.
    static const DispatchTable table{
        method(1, "DeviceQuantity", &I::DeviceQuantity),
        method(2, "AcLineStatus", &I::AcLineStatus, {VT_BOOL}),
        method(3, "CurrentCapacity", &I::CurrentCapacity),
        method(4, "EstimatedTimeLeft", &I::EstimatedTimeLeft),
        method(5, "BatteryPresent", &I::BatteryPresent, {VT_I4, VT_BOOL}),
        method(6, "BatteryName", &I::BatteryName),
        method(7, "BatteryManufacturer", &I::BatteryManufacturer),
        method(8, "BatteryChemistry", &I::BatteryChemistry),
        method(9, "BatteryDesignedCapacity", &I::BatteryDesignedCapacity),
        method(10, "BatteryFullChargedCapacity", &I::BatteryFullChargedCapacity),
        method(11, "BatteryCurrentCapacity", &I::BatteryCurrentCapacity),
        method(12, "BatteryPowerState", &I::BatteryPowerState),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngEnergy>() {
    using I = PowerMng::IPowerMngEnergy;
    // The interface also brings in IUnknown::Release, so &I::Release names two functions; the cast
    // picks the one that gives back power.
    static const DispatchTable table{
        method(1, "Reserve", &I::Reserve),
        method(2, "Release", static_cast<HRESULT (I::*)(USHORT, SHORT, SHORT, SHORT, SHORT)>(&I::Release)),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngModuleEnergy>() {
    using I = PowerMng::IPowerMngModuleEnergy;
    // The cast starts with LONG, the account, where IPowerMngEnergy has a USHORT module; it must
    // match the declared signature exactly to compile.
    static const DispatchTable table{
        method(1, "OpenAccount", &I::OpenAccount),
        method(2, "SetThreshold", &I::SetThreshold),
        method(3, "Reserve", &I::Reserve),
        method(4, "Release", static_cast<HRESULT (I::*)(LONG, SHORT, SHORT, SHORT, SHORT)>(&I::Release)),
        method(5, "CloseAccount", &I::CloseAccount),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngVPower>() {
    using I = PowerMng::IPowerMngVPower;
    static const DispatchTable table{
        method(1, "Reserve", &I::Reserve),
        method(2, "Release", static_cast<HRESULT (I::*)(USHORT, LONG)>(&I::Release)),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngFanTemperature>() {
    // The interface adds no methods to IUnknown, so the table has no entries.
    static const DispatchTable table{};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngThermal>() {
    static const DispatchTable table{
        method(1, "GetFanTemperature", &PowerMng::IPowerMngThermal::GetFanTemperature),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::_IPowerMngThermalEvents>() {
    static const DispatchTable table{
        event<LONG, LONG>(PowerMng::DISPID_FanSpeed, "FanSpeed"),
        event<LONG>(PowerMng::DISPID_RoomTemperature, "RoomTemperature"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::_IPowerMngEvents>() {
    using namespace PowerMng;
    // The event's identifiers and argument types must agree with what the sinks expect; VT_BOOL is
    // spelled out for the same reason as in the IPowerMngInfo table.
    static const DispatchTable table{
        event<VARIANT_BOOL>(DISPID_AcLineStatus, "AcLineStatus", {VT_BOOL}),
        event<LONG>(DISPID_CurrentCapacity, "CurrentCapacity"),
        event<LONG>(DISPID_EstimatedTimeLeft, "EstimatedTimeLeft"),
        event<>(DISPID_DeviceChange, "DeviceChange"),
        event<>(DISPID_CriticalTemperature, "CriticalTemperature"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::_IPowerMngSpyEvents>() {
    using namespace PowerMng;
    // Currents fit 16 bits but their total power may not: rails of 6000, 6000, 2000 and 500 mA
    // give 19800 + 30000 + 24000 + 6000 = 79800 mW, hence the closing LONG.
    static const DispatchTable table{
        event<SHORT, SHORT, SHORT, SHORT, LONG>(DISPID_SpyPlatformAvailable, "SpyPlatformAvailable"),
        event<SHORT, SHORT, SHORT, SHORT, LONG>(DISPID_SpyPlatformUse, "SpyPlatformUse"),
        event<LONG, SHORT, SHORT, SHORT, SHORT, LONG>(DISPID_SpyModuleReserve, "SpyModuleReserve"),
        event<LONG, SHORT, SHORT, SHORT, SHORT, LONG>(DISPID_SpyModuleRelease, "SpyModuleRelease"),
        event<LONG, SHORT, SHORT, SHORT, SHORT, LONG>(DISPID_SpyModuleFailed, "SpyModuleFailed"),
        event<>(DISPID_SpyChargerFailed, "SpyChargerFailed"),
        event<LONG>(DISPID_SpyCharger, "SpyCharger"),
    };
    return table;
}
