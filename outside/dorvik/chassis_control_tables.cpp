// The dispatch tables of the interfaces chassis_control.h declares: made once here, not
// in every file that includes it.
#include "outside/dorvik/chassis_control.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IDorvikChassisControl>() {
    using I = Dorvik::IDorvikChassisControl;
    static const DispatchTable table{
        method(1, "Plug", &I::Plug),
        method(2, "Pull", &I::Pull),
        method(3, "Press", &I::Press),
    };
    return table;
}
