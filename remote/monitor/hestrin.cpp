// The dispatch tables of the interfaces hestrin.h declares: made once here, not
// in every file that includes it.
#include "remote/monitor/hestrin.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IHestrinMonitor>() {
    static const DispatchTable table{
        prop_get(1, "ViewerClassId", &IHestrinMonitor::get_ViewerClassId),
        prop_get(2, "ViewerRunning", &IHestrinMonitor::get_ViewerRunning, {VT_BOOL}),
        prop_get(3, "Autostart", &IHestrinMonitor::get_Autostart, {VT_BOOL}),
        prop_get(4, "DisplayName", &IHestrinMonitor::get_DisplayName),
        prop_get(5, "Title", &IHestrinMonitor::get_Title),
    };
    return table;
}
