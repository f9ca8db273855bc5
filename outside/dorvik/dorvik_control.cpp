// The dispatch tables of the interfaces dorvik_control.h declares: made once here, not
// in every file that includes it.
#include "outside/dorvik/dorvik_control.h"

// Builds the dispatch table through which Automation clients reach the simulation controls, tying
// each name and dispatch id from 1 to 22 to a member function. The table is a function-local
// static, so the first call makes it and later calls get a reference to the same object.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IDorvikSimulation>() {
    using I = Dorvik::IDorvikSimulation;
    // Ids must stay unique. FailOperation and SetUnreadable list their argument types because
    // HRESULT and VARIANT_BOOL are plain integer typedefs, which a C++ signature cannot tell from
    // LONG and SHORT.
    static const DispatchTable table{
        method(1, "Plug", &I::Plug),
        method(2, "Pull", &I::Pull),
        method(3, "Press", &I::Press),
        method(4, "RaiseInterrupt", &I::RaiseInterrupt),
        method(5, "WaitForCallbacks", &I::WaitForCallbacks),
        method(6, "FailOperation", &I::FailOperation, {VT_BSTR, VT_UI4, VT_ERROR, VT_BSTR, VT_I4}),
        method(7, "SetUnreadable", &I::SetUnreadable, {VT_UI4, VT_BOOL}),
        method(8, "SetLatency", &I::SetLatency),
        method(9, "GetRegister", &I::GetRegister),
        method(10, "SetRegister", &I::SetRegister),
        method(11, "GetLog", &I::GetLog),
        method(12, "ClearLog", &I::ClearLog),
        method(13, "GetCallCount", &I::GetCallCount),
        method(14, "OverstateCount", &I::OverstateCount),
        method(15, "SetConfigByte", &I::SetConfigByte),
        method(16, "SetRecord", &I::SetRecord, {VT_UI4, VT_UI4, VT_UI1, VT_BSTR}),
        method(17, "QueuePortBytes", &I::QueuePortBytes),
        method(18, "GetPortBytes", &I::GetPortBytes),
        method(19, "SetSoftwareRunning", &I::SetSoftwareRunning, {VT_UI4, VT_BOOL}),
        method(20, "SetFlashBytes", &I::SetFlashBytes),
        method(21, "GetFlashBytes", &I::GetFlashBytes),
        method(22, "CutFlashPower", &I::CutFlashPower),
    };
    return table;
}
