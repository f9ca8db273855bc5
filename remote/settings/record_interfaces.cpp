// The dispatch tables of the interfaces record_interfaces.h declares: made once here, not
// in every file that includes it.
#include "remote/settings/record_interfaces.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvPersistObject>() {
    using I = LINDRELLib::IKvPersistObject;
    static const DispatchTable table{
        method(1, "Load", &I::Load),
        method(2, "Save", &I::Save),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvRecipientConfig>() {
    using I = LINDRELLib::IKvRecipientConfig;
    static const DispatchTable table{
        prop_get(1, "ClassId", &I::get_ClassId),
        prop_put(1, "ClassId", &I::put_ClassId),
        prop_get(2, "Suffix", &I::get_Suffix),
        prop_put(2, "Suffix", &I::put_Suffix),
        prop_get(3, "SubSuffixList", &I::get_SubSuffixList),
        prop_put(3, "SubSuffixList", &I::put_SubSuffixList),
        prop_get(4, "DefinedName", &I::get_DefinedName),
        prop_put(4, "DefinedName", &I::put_DefinedName),
        prop_get(5, "RecipientType", &I::get_RecipientType),
        prop_put(5, "RecipientType", &I::put_RecipientType),
        prop_get(6, "AutoStart", &I::get_AutoStart, {VT_BOOL}),
        prop_put(6, "AutoStart", &I::put_AutoStart, {VT_BOOL}),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvMacro>() {
    using I = LINDRELLib::IKvMacro;
    static const DispatchTable table{
        prop_get(1, "Label", &I::get_Label),
        prop_put(1, "Label", &I::put_Label),
        prop_get(2, "Command", &I::get_Command),
        prop_put(2, "Command", &I::put_Command),
        prop_get(3, "ArgumentCount", &I::get_ArgumentCount),
        prop_put(3, "ArgumentCount", &I::put_ArgumentCount),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvRecipientConfigCollection>() {
    using I = LINDRELLib::IKvRecipientConfigCollection;
    static const DispatchTable table{
        prop_get(1, "Count", &I::get_Count),
        method(2, "Add", &I::Add),
        method(4, "RemoveAll", &I::RemoveAll),
        method(5, "FindBySuffix", &I::FindBySuffix),
        prop_get(DISPID_VALUE, "Item", &I::get_Item),
        prop_get(DISPID_NEWENUM, "_NewEnum", &I::get__NewEnum),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvMacroCollection>() {
    using I = LINDRELLib::IKvMacroCollection;
    static const DispatchTable table{
        prop_get(1, "Count", &I::get_Count),
        method(2, "Add", &I::Add),
        method(4, "RemoveAll", &I::RemoveAll),
        prop_get(DISPID_VALUE, "Item", &I::get_Item),
        prop_get(DISPID_NEWENUM, "_NewEnum", &I::get__NewEnum),
    };
    return table;
}
