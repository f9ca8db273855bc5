// The dispatch tables of the interfaces ec_driver_control.h declares: made once here, not
// in every file that includes it.
#include "outside/ec_driver/ec_driver_control.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IEcDriverSimulation>() {
    using I = IEcDriverSimulation;
    static const DispatchTable table{
        method(1, "Remove", &I::Remove),
        method(2, "ShortenNext", &I::ShortenNext),
        method(3, "FailNext", &I::FailNext),
        method(4, "GetValue", &I::GetValue),
        method(5, "SetValue", &I::SetValue),
        method(6, "GetBufferLog", &I::GetBufferLog),
        method(7, "ClearBufferLog", &I::ClearBufferLog),
    };
    return table;
}
