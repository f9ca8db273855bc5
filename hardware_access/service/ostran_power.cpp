// The dispatch tables of the interfaces ostran_power.h declares: made once here, not
// in every file that includes it.
#include "hardware_access/service/ostran_power.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IPowerManagement>() {
#define QUOR_POWER_ROW(id, name, params, vts) prop_get(id, #name, &IPowerManagement::get_##name QUOR_OSTRAN_VTS vts),
    static const DispatchTable table{QUOR_IPOWERMANAGEMENT_PROPERTIES(QUOR_POWER_ROW)};
#undef QUOR_POWER_ROW
    return table;
}
