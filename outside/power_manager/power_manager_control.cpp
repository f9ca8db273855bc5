// The dispatch tables of the interfaces power_manager_control.h declares: made once here, not
// in every file that includes it.
#include "outside/power_manager/power_manager_control.h"

// Gives the interface through which tests control the platform its dispatch table, pairing
// identifiers 1 to 17 with the methods in declaration order. The table is a function-local static,
// built on the first call and shared by later ones.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngSimulation>() {
    using I = PowerMng::IPowerMngSimulation;
    // HRESULT and VARIANT_BOOL are aliases of plain integers, so FailOperation and SetAcLine list
    // their variant types; the signature alone would not set them apart from LONG and SHORT.
    static const DispatchTable table{
        method(1, "FailOperation", &I::FailOperation, {VT_BSTR, VT_ERROR, VT_BSTR, VT_BSTR, VT_I4}),
        method(2, "GetBook", &I::GetBook),
        method(3, "GetLog", &I::GetLog),
        method(4, "ClearLog", &I::ClearLog),
        method(5, "SetBudget", &I::SetBudget),
        method(6, "SetAcLine", &I::SetAcLine, {VT_BOOL}),
        method(7, "SetCapacity", &I::SetCapacity),
        method(8, "SetTimeLeft", &I::SetTimeLeft),
        method(9, "SetBattery", &I::SetBattery),
        method(10, "RaiseCriticalTemperature", &I::RaiseCriticalTemperature),
        method(11, "SetCharger", &I::SetCharger),
        method(12, "RaiseChargerFailed", &I::RaiseChargerFailed),
        method(13, "SetFanSpeed", &I::SetFanSpeed),
        method(14, "SetRoomTemperature", &I::SetRoomTemperature),
        method(15, "WaitForEvents", &I::WaitForEvents),
        method(16, "Reset", &I::Reset),
        method(17, "GetSinkCount", &I::GetSinkCount),
    };
    return table;
}
