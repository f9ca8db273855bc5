/*
 * Describes the layer objects' common interfaces for late-bound clients, tying dispatch IDs and
 * names to C++ methods. Every table is a function-local static, built on the first call and
 * returned by reference from then on. Clients bind to the IDs, so renumbering an entry breaks
 * those already built against it.
 */
#include "instruments/transport/object_model/object_model_interfaces.h"

using namespace quor::com;

template <>
const DispatchTable& quor::com::dispatch_table<IBaseObject>() {
    static const DispatchTable table{
        method(1, "GetObjectState", &IBaseObject::GetObjectState),
        method(2, "GetMemberState", &IBaseObject::GetMemberState).help("", "memberId"),
        method(3, "GetMemberMinValue", &IBaseObject::GetMemberMinValue).help("", "memberId"),
        method(4, "GetMemberMaxValue", &IBaseObject::GetMemberMaxValue).help("", "memberId"),
        method(5, "GetAvailableMembers", &IBaseObject::GetAvailableMembers),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IBaseConfiguration>() {
    // Empty because the interface declares no methods beyond those of IBaseObject.
    static const DispatchTable table{};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IBaseInjection>() {
    constexpr const char* kAlarm =
        "The alarm generation status (true: generation enabled, false: generation disabled).";
    constexpr const char* kAutomated =
        "The automated error generation status (true: generation enabled, false: generation disabled).";
    constexpr const char* kContinuous =
        "The automated error continuous mode status (true: continuous mode enabled, false: continuous mode is "
        "disabled).";
    constexpr const char* kAmount = "The amount of errors for a manual error generation.";
    constexpr const char* kRate = "The error rate for an automated error generation.";
    // IDs start at 0x19, clear of the 1 to 5 that IBaseObject uses, since an injection object
    // answers both sets. A property's get and put share one ID, as Automation tells them apart by
    // the kind of call. VT_BOOL is spelled out because VARIANT_BOOL is a plain short in C++, which
    // by itself would read as VT_I2.
    static const DispatchTable table{
        method(0x19, "SendManualError", &IBaseInjection::SendManualError).help("Sends a manual error injection."),
        prop_get(0x1A, "AlarmGenerationStatus", &IBaseInjection::get_AlarmGenerationStatus, {VT_BOOL}).help(kAlarm),
        prop_put(0x1A, "AlarmGenerationStatus", &IBaseInjection::put_AlarmGenerationStatus, {VT_BOOL}).help(kAlarm),
        prop_get(0x1B, "AutomatedErrorGenerationStatus", &IBaseInjection::get_AutomatedErrorGenerationStatus,
                 {VT_BOOL})
            .help(kAutomated),
        prop_put(0x1B, "AutomatedErrorGenerationStatus", &IBaseInjection::put_AutomatedErrorGenerationStatus,
                 {VT_BOOL})
            .help(kAutomated),
        prop_get(0x1C, "AutomatedErrorContinuousModeStatus",
                 &IBaseInjection::get_AutomatedErrorContinuousModeStatus, {VT_BOOL})
            .help(kContinuous),
        prop_put(0x1C, "AutomatedErrorContinuousModeStatus",
                 &IBaseInjection::put_AutomatedErrorContinuousModeStatus, {VT_BOOL})
            .help(kContinuous),
        prop_get(0x1D, "AmountOfManualErrors", &IBaseInjection::get_AmountOfManualErrors).help(kAmount),
        prop_put(0x1D, "AmountOfManualErrors", &IBaseInjection::put_AmountOfManualErrors).help(kAmount),
        prop_get(0x1E, "AutomatedErrorRate", &IBaseInjection::get_AutomatedErrorRate).help(kRate),
        prop_put(0x1E, "AutomatedErrorRate", &IBaseInjection::put_AutomatedErrorRate).help(kRate),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IBaseObjectEvents>() {
    // The event carries one BSTR and has no method pointer, as the receiving side is implemented
    // by the client.
    static const DispatchTable table{event<BSTR>(DISPID_NotifyUpdate, "NotifyUpdate").help({}, "updatedObject")};
    return table;
}
