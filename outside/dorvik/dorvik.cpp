// The dispatch tables of the interfaces dorvik.h declares: made once here, not
// in every file that includes it.
#include "outside/dorvik/dorvik.h"

// Pairs the methods of four interfaces with the numbers and names they are dispatched by. Each
// table is a function-local static, built on the first call and returned by reference to the same
// object afterwards.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IDorvikModule>() {
    using I = Dorvik::IDorvikModule;
    static const DispatchTable table{
        method(1, "SetPower", &I::SetPower),
        method(2, "SetLights", &I::SetLights),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IDorvikModuleEx>() {
    // The number carries on after the 1 and 2 of IDorvikModule's table.
    static const DispatchTable table{method(3, "GetKind", &Dorvik::IDorvikModuleEx::GetKind)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IModuleInterruptNotify>() {
    using I = Dorvik::IModuleInterruptNotify;
    // The names omit the raw_ prefix of the C++ methods, and OnError alone states a variant type,
    // VT_ERROR.
    static const DispatchTable table{
        method(1, "OnInterrupt", &I::raw_OnInterrupt),
        method(2, "OnError", &I::raw_OnError, {VT_ERROR}),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IDorvikInterruptSource>() {
    using I = Dorvik::IDorvikInterruptSource;
    static const DispatchTable table{
        method(1, "RegisterSink", &I::RegisterSink),
        method(2, "UnregisterSink", &I::UnregisterSink),
    };
    return table;
}
