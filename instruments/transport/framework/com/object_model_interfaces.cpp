/*
 * Holds the dispatch tables of the base object-model interfaces, which map a DISPID and a name to
 * a C++ member. Each table is a function-local static, built on first use, so the type library can
 * take its address while other statics are still being initialised. DISPIDs are part of the
 * contract with clients that have bound to them, so they must not be renumbered.
 */
#include "instruments/transport/framework/com/object_model_interfaces.h"

using namespace quor::com;

template <>
const DispatchTable& quor::com::dispatch_table<IBaseObject>() {
    static const DispatchTable table{
        method(1, "GetObjectState", &IBaseObject::GetObjectState),
        method(2, "GetMemberState", &IBaseObject::GetMemberState),
        method(3, "GetMemberMinValue", &IBaseObject::GetMemberMinValue),
        method(4, "GetMemberMaxValue", &IBaseObject::GetMemberMaxValue),
        method(5, "GetAvailableMembers", &IBaseObject::GetAvailableMembers),
    };
    return table;
}

// An interface with no members of its own still needs a table, because its description takes the
// table's address.
template <>
const DispatchTable& quor::com::dispatch_table<IBaseConfiguration>() {
    static const DispatchTable table{};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IBaseInjection>() {
    // The getter and setter of a property share one DISPID, and the kind of call tells them apart.
    // The status properties name VT_BOOL explicitly: COM's VARIANT_BOOL is a typedef of short, so
    // the C++ type alone would not set it apart from VT_I2.
    static const DispatchTable table{
        method(0x19, "SendManualError", &IBaseInjection::SendManualError),
        prop_get(0x1A, "AlarmGenerationStatus", &IBaseInjection::get_AlarmGenerationStatus, {VT_BOOL}),
        prop_put(0x1A, "AlarmGenerationStatus", &IBaseInjection::put_AlarmGenerationStatus, {VT_BOOL}),
        prop_get(0x1B, "AutomatedErrorGenerationStatus", &IBaseInjection::get_AutomatedErrorGenerationStatus,
                 {VT_BOOL}),
        prop_put(0x1B, "AutomatedErrorGenerationStatus", &IBaseInjection::put_AutomatedErrorGenerationStatus,
                 {VT_BOOL}),
        prop_get(0x1C, "AutomatedErrorContinuousModeStatus",
                 &IBaseInjection::get_AutomatedErrorContinuousModeStatus, {VT_BOOL}),
        prop_put(0x1C, "AutomatedErrorContinuousModeStatus",
                 &IBaseInjection::put_AutomatedErrorContinuousModeStatus, {VT_BOOL}),
        prop_get(0x1D, "AmountOfManualErrors", &IBaseInjection::get_AmountOfManualErrors),
        prop_put(0x1D, "AmountOfManualErrors", &IBaseInjection::put_AmountOfManualErrors),
        prop_get(0x1E, "AutomatedErrorRate", &IBaseInjection::get_AutomatedErrorRate),
        prop_put(0x1E, "AutomatedErrorRate", &IBaseInjection::put_AutomatedErrorRate),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IBaseObjectEvents>() {
    // An event entry has no member pointer, just its argument type, since the client's sink
    // implements it.
    static const DispatchTable table{event<BSTR>(DISPID_NotifyUpdate, "NotifyUpdate")};
    return table;
}
