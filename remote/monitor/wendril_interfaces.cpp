// The dispatch tables of the interfaces wendril_interfaces.h declares: made once here, not
// in every file that includes it.
#include "remote/monitor/wendril_interfaces.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKvMonitoring>() {
    static const DispatchTable table{
        prop_get(1, "Remote", &IKvMonitoring::get_Remote, {VT_BOOL}),
        prop_get(2, "Lockout", &IKvMonitoring::get_Lockout, {VT_BOOL}),
        prop_get(3, "Description", &IKvMonitoring::get_Description),
        method(4, "GetStatusBytes", &IKvMonitoring::GetStatusBytes),
        method(5, "GetEventStatus", &IKvMonitoring::GetEventStatus),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_IKvMonitoringEvents>() {
    static const DispatchTable table{
        event<SHORT>(kEventRemoteState, "RemoteState"),
        event<SHORT>(kEventLockoutState, "LockoutState"),
        event<>(kEventNewLine, "NewLine"),
        event<SAFEARRAY*>(kEventCommand, "Command"),
        event<SAFEARRAY*>(kEventResponse, "Response"),
        event<BSTR>(kEventCommandStatus, "CommandStatus"),
        event<BSTR>(kEventConfigDescription, "ConfigDescription"),
        event<>(kEventClear, "Clear"),
        event<BYTE, BYTE>(kEventStatusBytes, "StatusBytes"),
        event<BYTE, BYTE>(kEventEventStatus, "EventStatus"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IWendrilObjectAdmin>() {
    static const DispatchTable table{
        prop_get(1, "AutostartMonitoring", &IWendrilObjectAdmin::get_AutostartMonitoring, {VT_BOOL}),
        prop_put(1, "AutostartMonitoring", &IWendrilObjectAdmin::put_AutostartMonitoring, {VT_BOOL}),
        method(2, "DisplayMonitor", &IWendrilObjectAdmin::DisplayMonitor),
    };
    return table;
}
