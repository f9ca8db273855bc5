// The dispatch tables of the interfaces wendril_interfaces.h declares: made once here, not
// in every file that includes it.
#include "remote/monitor/wendril_interfaces.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKvMonitoring>() {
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
    static const DispatchTable table{
        prop_get(1, "AutostartMonitoring", &IWendrilObjectAdmin::get_AutostartMonitoring, {VT_BOOL}).help({}, "pVal"),
        prop_put(1, "AutostartMonitoring", &IWendrilObjectAdmin::put_AutostartMonitoring, {VT_BOOL}),
        method(2, "DisplayMonitor", &IWendrilObjectAdmin::DisplayMonitor),
    };
    return table;
}
