// The dispatch tables of the interfaces gorsatt_interfaces.h declares: made once here, not
// in every file that includes it.
#include "remote/client/gorsatt_interfaces.h"

// Each specialization builds its table on the first call and returns a reference to that same
// static object ever after, so its address may be kept, as gorsatt_server.cpp does for the type
// library.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<GorsattLib::IKvSCPIAccess>() {
    using I = GorsattLib::IKvSCPIAccess;
    // A getter and its setter share one DISPID (7 for RemoteState, 8 for LockoutState). The
    // explicit types say what the C++ signature cannot: VARIANT_BOOL is a plain short, and
    // SAFEARRAY does not name its element type.
    static const DispatchTable table{
        method(1, "DeviceClear", &I::DeviceClear),
        method(2, "Initialize", &I::Initialize).help({}, "lTimeout"),
        method_by_reference(3, "WriteBinary", &I::WriteBinary, {VT_ARRAY | VT_UI1}).help({}, "pData"),
        prop_get(4, "Read", &I::get_Read).help({}, "pVal"),
        prop_get(5, "ReadBinary", &I::get_ReadBinary, {VT_ARRAY | VT_UI1}).help({}, "ppVal"),
        prop_get(6, "StatusByte", &I::get_StatusByte).help({}, "pVal"),
        prop_get(7, "RemoteState", &I::get_RemoteState, {VT_BOOL}).help({}, "pVal"),
        prop_put(7, "RemoteState", &I::put_RemoteState, {VT_BOOL}),
        prop_get(8, "LockoutState", &I::get_LockoutState, {VT_BOOL}).help({}, "pVal"),
        prop_put(8, "LockoutState", &I::put_LockoutState, {VT_BOOL}),
        method(9, "Write", &I::Write).help({}, "data"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<GorsattLib::_IKvSCPIAccessEvents>() {
    // Events have no C++ methods to point to, so an entry is only DISPID and name.
    static const DispatchTable table{
        event<>(GorsattLib::DISPID_AccessReturnToLocal, "ReturnToLocal"),
        event<>(GorsattLib::DISPID_AccessRequestService, "RequestService"),
    };
    return table;
}
