// The dispatch tables of the interfaces ostran_trig_sync.h declares: made once here, not
// in every file that includes it.
#include "hardware_access/service/ostran_trig_sync.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IConfigSync>() {
    static const DispatchTable table{QUOR_ICONFIGSYNC_SETTINGS(QUOR_OSTRAN_SYNC_ENTRIES)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IConfigTrigger>() {
    static const DispatchTable table{QUOR_ICONFIGTRIGGER_SETTINGS(QUOR_OSTRAN_TRIGGER_ENTRIES)};
    return table;
}
