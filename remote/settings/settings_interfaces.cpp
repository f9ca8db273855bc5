// The dispatch tables of the interfaces settings_interfaces.h declares: made once here, not
// in every file that includes it.
#include "remote/settings/settings_interfaces.h"

// Each specialization in this file builds its table in a static local: it is made on the first
// call, once even if several threads call together, and the returned reference stays good
// afterwards.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvSubsystemConfig>() {
    using I = LINDRELLib::IKvSubsystemConfig;
    // The numbers are the dispatch identifiers that late-bound clients use, so an existing one
    // must not be changed or given to another member. The four path properties have a getter only
    // and cannot be set through this interface.
    static const DispatchTable table{
        method(1, "RestoreAllDefaults", &I::RestoreAllDefaults).help("method Restore all config defaults (no save)"),
        method(2, "Load", &I::Load).help("method Load config from file"),
        method(3, "Save", &I::Save).help("method Save config to file"),
        prop_get(4, "HelpFileName", &I::get_HelpFileName).help("property HelpFileName", "pVal"),
        prop_get(5, "CommandTreeDirectory", &I::get_CommandTreeDirectory).help("property CommandTreeDirectory", "pVal"),
        prop_get(6, "CommonCommandFile", &I::get_CommonCommandFile).help("property CommonCommandFile", "pVal"),
        prop_get(7, "PlatformCommandFile", &I::get_PlatformCommandFile).help("property PlatformCommandFile", "pVal"),
    };
    return table;
}

// A readable and writable property has two rows with the same identifier and name; the kind of
// call tells them apart.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvMonitoringConfig>() {
    using I = LINDRELLib::IKvMonitoringConfig;
    // VARIANT_BOOL is only another name for a short, so the method's signature cannot show that a
    // property is boolean. The rows therefore name VT_BOOL; a new boolean property needs it too,
    // or it would pass for a 16-bit integer.
    static const DispatchTable table{
        method(1, "RestoreMonitoringDefaults", &I::RestoreMonitoringDefaults),
        prop_get(2, "ActiveLog", &I::get_ActiveLog, {VT_BOOL}),
        prop_put(2, "ActiveLog", &I::put_ActiveLog, {VT_BOOL}),
        prop_get(3, "ActiveDebugLog", &I::get_ActiveDebugLog, {VT_BOOL}),
        prop_put(3, "ActiveDebugLog", &I::put_ActiveDebugLog, {VT_BOOL}),
        prop_get(4, "ActiveMonitor", &I::get_ActiveMonitor, {VT_BOOL}),
        prop_put(4, "ActiveMonitor", &I::put_ActiveMonitor, {VT_BOOL}),
        prop_get(5, "MonitorClassId", &I::get_MonitorClassId).help({}, "pVal"),
        prop_put(5, "MonitorClassId", &I::put_MonitorClassId).help({}, "newVal"),
    };
    return table;
}

// Both properties are read-only. A caller has to test the pointer it receives, because success
// alone does not mean that there is a collection.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvResProviderConfig>() {
    using I = LINDRELLib::IKvResProviderConfig;
    // These rows add no help text, only the name of the parameter.
    static const DispatchTable table{
        prop_get(1, "RecipientCollection", &I::get_RecipientCollection).help({}, "pVal"),
        prop_get(2, "MacroCollection", &I::get_MacroCollection).help({}, "pVal"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvCommConfig>() {
    using I = LINDRELLib::IKvCommConfig;
    // Identifier 2 is not used and the numbering goes on from 3. The gap belongs to the interface:
    // closing it would renumber the members after it. "CommDescription" has no setter.
    static const DispatchTable table{
        method(1, "RestoreCommDefaults", &I::RestoreCommDefaults),
        prop_get(3, "ActiveType", &I::get_ActiveType),
        prop_put(3, "ActiveType", &I::put_ActiveType),
        prop_get(4, "CommPriorityLevel", &I::get_CommPriorityLevel),
        prop_put(4, "CommPriorityLevel", &I::put_CommPriorityLevel),
        prop_get(5, "CommDescription", &I::get_CommDescription),
        prop_get(6, "AutoStart", &I::get_AutoStart, {VT_BOOL}),
        prop_put(6, "AutoStart", &I::put_AutoStart, {VT_BOOL}),
    };
    return table;
}

// The longest table here together with the GPIB one; its rows follow the slot order of the
// interface, which makes the two easy to compare when a member is added.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvMsgExchangeConfig>() {
    using I = LINDRELLib::IKvMsgExchangeConfig;
    // "IndefiniteBlockAllowed" is the only property here without a setter. The sizes and the
    // timeout are LONG and the priority is an enumeration, so those rows name no type.
    static const DispatchTable table{
        method(1, "RestoreMsgExchangeDefaults", &I::RestoreMsgExchangeDefaults),
        prop_get(2, "InputBufferMaxSize", &I::get_InputBufferMaxSize),
        prop_put(2, "InputBufferMaxSize", &I::put_InputBufferMaxSize),
        prop_get(3, "OutputQueueMaxSize", &I::get_OutputQueueMaxSize),
        prop_put(3, "OutputQueueMaxSize", &I::put_OutputQueueMaxSize),
        prop_get(4, "ErrorBufferMaxSize", &I::get_ErrorBufferMaxSize),
        prop_put(4, "ErrorBufferMaxSize", &I::put_ErrorBufferMaxSize),
        prop_get(5, "EnableRegsClearedAtPon", &I::get_EnableRegsClearedAtPon, {VT_BOOL}),
        prop_put(5, "EnableRegsClearedAtPon", &I::put_EnableRegsClearedAtPon, {VT_BOOL}),
        prop_get(6, "ExecutionTimeout", &I::get_ExecutionTimeout),
        prop_put(6, "ExecutionTimeout", &I::put_ExecutionTimeout),
        prop_get(7, "LongFormAllowed", &I::get_LongFormAllowed, {VT_BOOL}),
        prop_put(7, "LongFormAllowed", &I::put_LongFormAllowed, {VT_BOOL}),
        prop_get(8, "LegacyCommands", &I::get_LegacyCommands, {VT_BOOL}),
        prop_put(8, "LegacyCommands", &I::put_LegacyCommands, {VT_BOOL}),
        prop_get(9, "ExchPriorityLevel", &I::get_ExchPriorityLevel),
        prop_put(9, "ExchPriorityLevel", &I::put_ExchPriorityLevel),
        prop_get(10, "IndefiniteBlockAllowed", &I::get_IndefiniteBlockAllowed, {VT_BOOL}),
        prop_get(11, "AuxiliaryFormAllowed", &I::get_AuxiliaryFormAllowed, {VT_BOOL}),
        prop_put(11, "AuxiliaryFormAllowed", &I::put_AuxiliaryFormAllowed, {VT_BOOL}),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvRs232Config>() {
    using I = LINDRELLib::IKvRs232Config;
    // Identifiers 4 and 5 are not used: "DataBits" has 3 and "FlowControlType" has 6. A new member
    // should take a number after 10 rather than fill the gap if the existing numbering is to be
    // left alone.
    static const DispatchTable table{
        method(1, "RestoreRs232Defaults", &I::RestoreRs232Defaults),
        prop_get(2, "ComPort", &I::get_ComPort),
        prop_put(2, "ComPort", &I::put_ComPort),
        prop_get(3, "DataBits", &I::get_DataBits),
        prop_put(3, "DataBits", &I::put_DataBits),
        prop_get(6, "FlowControlType", &I::get_FlowControlType),
        prop_put(6, "FlowControlType", &I::put_FlowControlType),
        prop_get(7, "BaudRate", &I::get_BaudRate),
        prop_put(7, "BaudRate", &I::put_BaudRate),
        prop_get(8, "StopBits", &I::get_StopBits),
        prop_put(8, "StopBits", &I::put_StopBits),
        prop_get(9, "Parity", &I::get_Parity),
        prop_put(9, "Parity", &I::put_Parity),
        prop_get(10, "EosSequence", &I::get_EosSequence),
        prop_put(10, "EosSequence", &I::put_EosSequence),
    };
    return table;
}

// The names here differ from those in the settings file: "PrimaryAddress" is saved as "Pad",
// "HighSpeed488" as "Hs488". Renaming one side does not touch the other.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvGpibConfig>() {
    using I = LINDRELLib::IKvGpibConfig;
    // Only the two VARIANT_BOOL properties name VT_BOOL; the addresses, the board index and the
    // enumerations go without.
    static const DispatchTable table{
        method(1, "RestoreGpibDefaults", &I::RestoreGpibDefaults),
        prop_get(2, "SystemController", &I::get_SystemController, {VT_BOOL}),
        prop_put(2, "SystemController", &I::put_SystemController, {VT_BOOL}),
        prop_get(3, "EndSequenceOnWrite", &I::get_EndSequenceOnWrite),
        prop_put(3, "EndSequenceOnWrite", &I::put_EndSequenceOnWrite),
        prop_get(4, "EndSequenceOnRead", &I::get_EndSequenceOnRead),
        prop_put(4, "EndSequenceOnRead", &I::put_EndSequenceOnRead),
        prop_get(5, "HighSpeed488", &I::get_HighSpeed488, {VT_BOOL}),
        prop_put(5, "HighSpeed488", &I::put_HighSpeed488, {VT_BOOL}),
        prop_get(6, "PrimaryAddress", &I::get_PrimaryAddress),
        prop_put(6, "PrimaryAddress", &I::put_PrimaryAddress),
        prop_get(7, "SecondaryAddress", &I::get_SecondaryAddress),
        prop_put(7, "SecondaryAddress", &I::put_SecondaryAddress),
        prop_get(8, "BoardIndex", &I::get_BoardIndex),
        prop_put(8, "BoardIndex", &I::put_BoardIndex),
        prop_get(9, "BusTimeout", &I::get_BusTimeout),
        prop_put(9, "BusTimeout", &I::put_BusTimeout),
        prop_get(10, "BusTiming", &I::get_BusTiming),
        prop_put(10, "BusTiming", &I::put_BusTiming),
    };
    return table;
}

// An event interface has no methods of its own to point at, so its table holds only an identifier
// and a name.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::_ILindrelObjectEvents>() {
    // The empty argument list of event<> says that the event carries no parameters. The identifier
    // comes from the header's constant, so the two cannot drift apart.
    static const DispatchTable table{event<>(LINDRELLib::DISPID_ConfigChanged, "ConfigChanged").help("method ConfigChanged")};
    return table;
}
