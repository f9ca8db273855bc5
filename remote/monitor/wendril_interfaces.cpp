// The dispatch tables of the interfaces wendril_interfaces.h declares: made once here, not
// in every file that includes it.
#include "remote/monitor/wendril_interfaces.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKvMonitoring>() {
    // Built on the first call and once only, even when threads race to it, since initialization of
    // a local static is serialized; later calls get a reference to the same table. VARIANT_BOOL is
    // a typedef of short, so the C++ type cannot tell a boolean from a 16-bit integer: VT_BOOL has
    // to be named for both properties.
    static const DispatchTable table{
        prop_get(1, "Remote", &IKvMonitoring::get_Remote, {VT_BOOL}).help({}, "pVal"),
        prop_get(2, "Lockout", &IKvMonitoring::get_Lockout, {VT_BOOL}).help({}, "pVal"),
        prop_get(3, "Description", &IKvMonitoring::get_Description).help({}, "pVal"),
        method_with_outs(4, "GetStatusBytes", &IKvMonitoring::GetStatusBytes).help({}, "IEEE488_Stb, IEEE488_Sre"),
        method_with_outs(5, "GetEventStatus", &IKvMonitoring::GetEventStatus).help({}, "IEEE488_Esr, IEEE488_Ese"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_IKvMonitoringEvents>() {
    // The ids are the MonitoringEvent values that the monitor also puts in its records, so a
    // record and the event a viewer receives are numbered by one enum. The two states are declared
    // as SHORT, the type under VARIANT_BOOL, in which VARIANT_TRUE is -1 and not 1.
    static const DispatchTable table{
        event<SHORT>(kEventRemoteState, "RemoteState").help({}, "bState"),
        event<SHORT>(kEventLockoutState, "LockoutState").help({}, "bState"),
        event<>(kEventNewLine, "NewLine"),
        event<SAFEARRAY*>(kEventCommand, "Command").help({}, "abyCmd"),
        event<SAFEARRAY*>(kEventResponse, "Response").help({}, "abyRsp"),
        event<BSTR>(kEventCommandStatus, "CommandStatus").help({}, "szStatus"),
        event<BSTR>(kEventConfigDescription, "ConfigDescription").help({}, "szDesc"),
        event<>(kEventClear, "Clear"),
        event<BYTE, BYTE>(kEventStatusBytes, "StatusBytes").help({}, "IEEE488_Stb, IEEE488_Sre"),
        event<BYTE, BYTE>(kEventEventStatus, "EventStatus").help({}, "IEEE488_Esr, IEEE488_Ese"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IWendrilObjectAdmin>() {
    // The getter and the setter share id 1: in Automation a property has one DISPID, and the
    // invoke flags tell a read from a write. DisplayMonitor therefore takes 2, not 3.
    static const DispatchTable table{
        prop_get(1, "AutostartMonitoring", &IWendrilObjectAdmin::get_AutostartMonitoring, {VT_BOOL}).help({}, "pVal"),
        prop_put(1, "AutostartMonitoring", &IWendrilObjectAdmin::put_AutostartMonitoring, {VT_BOOL}),
        method(2, "DisplayMonitor", &IWendrilObjectAdmin::DisplayMonitor),
    };
    return table;
}

// Ids as a library compiler gives the members of an interface derived from
// IUnknown. The strings come in through [in] pointers: the monitor copies
// them, and nothing comes back.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IWendrilObject>() {
    using I = IWendrilObject;
    // The ids follow the order of declaration in IWendrilObject: Initialize, the first, has
    // 0x60010000 and get_IsClientPresent, the fourteenth, 0x6001000D. A member put in between
    // would shift the ids of all that follow it. The strings handed over as BSTR* are the ones
    // that go through method_by_reference.
    static const DispatchTable table{
        method_by_reference(0x60010000, "Initialize", &I::Initialize).help({}, "classId"),
        method(0x60010001, "RemoteState", &I::RemoteState, {VT_BOOL}).help({}, "bState"),
        method(0x60010002, "LockoutState", &I::LockoutState, {VT_BOOL}).help({}, "bState"),
        method(0x60010003, "NewMessage", &I::NewMessage),
        method(0x60010004, "MessageUnit", &I::MessageUnit).help({}, "bMsg"),
        method(0x60010005, "MessageUnitResponse", &I::MessageUnitResponse).help({}, "bMsgResponse"),
        method_by_reference(0x60010006, "MessageResult", &I::MessageResult).help({}, "bResult"),
        method_by_reference(0x60010007, "ConfigDescription", &I::ConfigDescription).help({}, "bDescription"),
        method(0x60010008, "DeviceTrigger", &I::DeviceTrigger),
        method(0x60010009, "StatusBytes", &I::StatusBytes).help({}, "IEEE488_Stb, IEEE488_Sre"),
        method(0x6001000A, "EventStatus", &I::EventStatus).help({}, "IEEE488_Esr, IEEE488_Ese"),
        method(0x6001000B, "Clear", &I::Clear),
        prop_put(0x6001000C, "ActivateMonitoring", &I::put_ActivateMonitoring),
        prop_get(0x6001000D, "IsClientPresent", &I::get_IsClientPresent).help({}, "pVal"),
    };
    return table;
}
