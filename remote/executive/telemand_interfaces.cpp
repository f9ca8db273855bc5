// The dispatch tables of the interfaces telemand_interfaces.h declares: made once here, not
// in every file that includes it.
#include "remote/executive/telemand_interfaces.h"

// The table is a function-local static: the first call builds it, once even when several threads
// arrive together, and later calls return the same object.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<MorvaneLib::IGorsatt>() {
    using I = MorvaneLib::IGorsatt;
    // Variant types are spelled out where the C++ signature cannot tell them: VARIANT_BOOL is a
    // plain 16-bit integer, and SAFEARRAY* does not name its element type. A property's get and
    // put share one DISPID, so 6 stands for two methods of RemoteState.
    static const DispatchTable table{
        method(1, "DeviceClear", &I::DeviceClear),
        method(2, "Initialize", &I::Initialize).help({}, "lTimeout"),
        method(3, "WriteBinary", &I::WriteBinary, {VT_ARRAY | VT_UI1}).help({}, "pData"),
        prop_get(4, "ReadBinary", &I::get_ReadBinary, {VT_ARRAY | VT_UI1}).help({}, "ppVal"),
        prop_get(5, "StatusByte", &I::get_StatusByte).help({}, "pVal"),
        prop_get(6, "RemoteState", &I::get_RemoteState, {VT_BOOL}).help({}, "pVal"),
        prop_put(6, "RemoteState", &I::put_RemoteState, {VT_BOOL}),
        prop_get(7, "LockoutState", &I::get_LockoutState, {VT_BOOL}).help({}, "pVal"),
        prop_put(7, "LockoutState", &I::put_LockoutState, {VT_BOOL}),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<MorvaneLib::IKvTelemand>() {
    using I = MorvaneLib::IKvTelemand;
    // Automation clients may have stored these DISPIDs, so a member keeps its number and the gap
    // at 4 must stay. They do not follow the vtable: UpdateConfig is DISPID 5 but slot 10.
    static const DispatchTable table{
        prop_get(1, "SubsystemState", &I::get_SubsystemState, {VT_BOOL}).help({}, "pVal"),
        prop_get(2, "ConfigObject", &I::get_ConfigObject).help({}, "pVal"),
        method(3, "InitializeSubsystem", &I::InitializeSubsystem).help({}, "pVESK"),
        method(5, "UpdateConfig", &I::UpdateConfig),
        method(6, "StartMessageControl", &I::StartMessageControl),
        method(7, "StopMessageControl", &I::StopMessageControl),
        prop_get(8, "MessageControlState", &I::get_MessageControlState, {VT_BOOL}),
        prop_get(9, "RemoteServers", &I::get_RemoteServers).help({}, "pVal"),
        prop_get(10, "MonitorObject", &I::get_MonitorObject).help({}, "pVal"),
        method(11, "UninitializeSubsystem", &I::UninitializeSubsystem),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<MorvaneLib::_IGorsattEvents>() {
    // The entries carry no member pointer, because a dispatch interface has no methods of its own:
    // an event reaches a sink through Invoke with one of these DISPIDs.
    static const DispatchTable table{
        event<>(MorvaneLib::DISPID_RequestService, "RequestService"),
        event<>(MorvaneLib::DISPID_ReturnToLocal, "ReturnToLocal"),
    };
    return table;
}
