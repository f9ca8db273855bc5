// The dispatch tables of the interfaces executive_interfaces.h declares: made once here, not
// in every file that includes it.
#include "remote/executive/executive_interfaces.h"

// Late-bound callers reach the entry's members through this table, which ties a dispatch id and a
// name to a member pointer. A getter and its setter share one id, and the kind of call chooses
// between them: id 4 leads to get_AutoStart on a read and to put_AutoStart on a write. ServerType
// has a getter alone, FakeDispatch a setter alone.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<MorvaneLib::IKvServerEx>() {
    using MorvaneLib::IKvServerEx;
    // Built on the first call and kept until the program ends; the language makes concurrent first
    // calls wait for that one construction. VT_BOOL is spelled out because VARIANT_BOOL is a
    // typedef of a 16-bit integer, so the C++ signature alone cannot tell a flag from a short.
    static const DispatchTable table{
        prop_get(1, "ClassId", &IKvServerEx::get_ClassId).help({}, "pVal"),
        prop_get(2, "LogicalIndex", &IKvServerEx::get_LogicalIndex).help({}, "pVal"),
        prop_put(2, "LogicalIndex", &IKvServerEx::put_LogicalIndex),
        prop_get(3, "DefinedName", &IKvServerEx::get_DefinedName).help({}, "pVal"),
        prop_put(3, "DefinedName", &IKvServerEx::put_DefinedName).help({}, "newVal"),
        prop_get(4, "AutoStart", &IKvServerEx::get_AutoStart, {VT_BOOL}).help({}, "pVal"),
        prop_put(4, "AutoStart", &IKvServerEx::put_AutoStart, {VT_BOOL}),
        prop_get(5, "ActiveState", &IKvServerEx::get_ActiveState, {VT_BOOL}).help({}, "pVal"),
        prop_put(5, "ActiveState", &IKvServerEx::put_ActiveState, {VT_BOOL}),
        prop_get(6, "ServerType", &IKvServerEx::get_ServerType).help({}, "pVal"),
        prop_get(7, "CanBeRemoved", &IKvServerEx::get_CanBeRemoved, {VT_BOOL}).help({}, "pVal"),
        prop_get(8, "Identifier", &IKvServerEx::get_Identifier).help({}, "pVal"),
        prop_get(9, "Available", &IKvServerEx::get_Available, {VT_BOOL}).help({}, "pVal"),
        prop_get(10, "OriginalName", &IKvServerEx::get_OriginalName).help({}, "pVal"),
        prop_put(11, "FakeDispatch", &IKvServerEx::put_FakeDispatch),
        prop_get(12, "UserGivenName", &IKvServerEx::get_UserGivenName).help({}, "pVal"),
        prop_put(12, "UserGivenName", &IKvServerEx::put_UserGivenName).help({}, "newVal"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<MorvaneLib::IKvServers>() {
    using MorvaneLib::IKvServers;
    // Ids 1 to 7 are ordinary members, while the last two are fixed by Automation. DISPID_VALUE
    // makes Item the default member, so a script's servers(2) becomes get_Item(2, ...), and
    // DISPID_NEWENUM is what For Each asks for. Renumbering either breaks that syntax.
    static const DispatchTable table{
        prop_get(1, "Count", &IKvServers::get_Count).help({}, "pnCount"),
        method(2, "Add", &IKvServers::Add).help({}, "pRecip"),
        method(3, "Clear", &IKvServers::Clear),
        method(4, "RemoveItem", &IKvServers::RemoveItem).help({}, "nItem"),
        method(5, "RemoveObject", &IKvServers::RemoveObject).help({}, "pRecip"),
        method(6, "FindByName", &IKvServers::FindByName).help({}, "bstrName, ppItem"),
        method(7, "FindByLogicalIndex", &IKvServers::FindByLogicalIndex).help({}, "nIndex, ppItem"),
        prop_get(DISPID_VALUE, "Item", &IKvServers::get_Item).help({}, "nItem, ppItem"),
        prop_get(DISPID_NEWENUM, "_NewEnum", &IKvServers::get__NewEnum).help({}, "ppEnum"),
    };
    return table;
}
