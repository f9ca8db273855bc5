// The dispatch tables of the interfaces record_interfaces.h declares: made once here, not
// in every file that includes it.
#include "remote/settings/record_interfaces.h"

// The table is a function-local static: it is built on the first call, once even when threads
// race, and later calls get the same object. Its rows hold pointers to virtual members, so a call
// made through the table lands in the override of the object it is given.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvPersistObject>() {
    using I = LINDRELLib::IKvPersistObject;
    static const DispatchTable table{
        method(1, "Load", &I::Load).help("method Load", "pUnkParent"),
        method(2, "Save", &I::Save).help("method Save", "pUnkDoc, pUnkParent"),
    };
    return table;
}

// Each property has two rows under one DISPID, and the flags passed to Invoke tell a read from a
// write. Keep the number and name of a pair equal when changing either.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvRecipientConfig>() {
    using I = LINDRELLib::IKvRecipientConfig;
    // AutoStart names VT_BOOL explicitly because VARIANT_BOOL is a typedef of short, which by C++
    // type alone cannot be told from a VT_I2 integer.
    static const DispatchTable table{
        prop_get(1, "ClassId", &I::get_ClassId).help("property ClassId", "pVal"),
        prop_put(1, "ClassId", &I::put_ClassId).help("property ClassId", "newVal"),
        prop_get(2, "Suffix", &I::get_Suffix).help("property Suffix", "pVal"),
        prop_put(2, "Suffix", &I::put_Suffix).help("property Suffix", "newVal"),
        prop_get(3, "SubSuffixList", &I::get_SubSuffixList).help("property SubSuffixList", "pVal"),
        prop_put(3, "SubSuffixList", &I::put_SubSuffixList).help("property SubSuffixList", "newVal"),
        prop_get(4, "DefinedName", &I::get_DefinedName).help("property DefinedName", "pVal"),
        prop_put(4, "DefinedName", &I::put_DefinedName).help("property DefinedName", "newVal"),
        prop_get(5, "RecipientType", &I::get_RecipientType).help("property RecipientType", "pVal"),
        prop_put(5, "RecipientType", &I::put_RecipientType).help("property RecipientType", "newVal"),
        prop_get(6, "AutoStart", &I::get_AutoStart, {VT_BOOL}).help("property AutoStart", "pVal"),
        prop_put(6, "AutoStart", &I::put_AutoStart, {VT_BOOL}).help("property AutoStart", "newVal"),
    };
    return table;
}

// Identifiers count per interface: 1 is Label here but ClassId in the recipient table, so a call
// has to reach the table of the interface it was made through.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvMacro>() {
    using I = LINDRELLib::IKvMacro;
    static const DispatchTable table{
        prop_get(1, "Label", &I::get_Label).help("property Label", "pVal"),
        prop_put(1, "Label", &I::put_Label).help("property Label", "newVal"),
        prop_get(2, "Command", &I::get_Command).help("property Command", "pVal"),
        prop_put(2, "Command", &I::put_Command).help("property Command", "newVal"),
        prop_get(3, "ArgumentCount", &I::get_ArgumentCount).help("property ArgumentCount", "pVal"),
        prop_put(3, "ArgumentCount", &I::put_ArgumentCount).help("property ArgumentCount", "newVal"),
    };
    return table;
}

// DISPID_VALUE makes Item the default member, so a script's collection(2) gives the second entry,
// and DISPID_NEWENUM is what For Each asks for. The other numbers run 1, 2, 4, 5; closing the gap
// would break clients that have stored them.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvRecipientConfigCollection>() {
    using I = LINDRELLib::IKvRecipientConfigCollection;
    static const DispatchTable table{
        prop_get(1, "Count", &I::get_Count).help({}, "pnCount"),
        method(2, "Add", &I::Add).help("method Add", "pRecip"),
        method(4, "RemoveAll", &I::RemoveAll).help("method Remove"),
        method(5, "FindBySuffix", &I::FindBySuffix).help("method FindBySuffix", "nSuffix, ppRecip"),
        prop_get(DISPID_VALUE, "Item", &I::get_Item).help("property Item (1-based)", "nItem, ppItem"),
        prop_get(DISPID_NEWENUM, "_NewEnum", &I::get__NewEnum).help({}, "ppEnum"),
    };
    return table;
}

// Members shared with the recipient collection keep the same numbers, including the gap at 3.
// There is no row 5, since this interface has no FindBySuffix.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvMacroCollection>() {
    using I = LINDRELLib::IKvMacroCollection;
    static const DispatchTable table{
        prop_get(1, "Count", &I::get_Count).help({}, "pnCount"),
        method(2, "Add", &I::Add).help("method Add", "pMacro"),
        method(4, "RemoveAll", &I::RemoveAll).help("method RemoveAll"),
        prop_get(DISPID_VALUE, "Item", &I::get_Item).help("property Item (1-based)", "nItem, ppItem"),
        prop_get(DISPID_NEWENUM, "_NewEnum", &I::get__NewEnum).help({}, "ppEnum"),
    };
    return table;
}
