// The dispatch tables of the interfaces com_item_interfaces.h declares: made once here, not
// in every file that includes it.
#include "instruments/transport/object_model/com_item_interfaces.h"

// The numbers are the dispatch IDs of late-bound calls. A client may keep an ID it has looked up,
// so renumbering a property breaks it.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IAlarm>() {
    // A function-local static is built on the first call, and the language makes that safe when
    // threads arrive together.
    static const DispatchTable table{
        prop_get(1, "CurrentState", &IAlarm::get_CurrentState),
        prop_get(2, "HistoryState", &IAlarm::get_HistoryState),
        prop_get(3, "AlarmedSeconds", &IAlarm::get_AlarmedSeconds),
    };
    return table;
}

// IDs count per interface: 3 is ErroredSeconds here but AlarmedSeconds in IAlarm.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IError>() {
    static const DispatchTable table{
        prop_get(1, "CurrentState", &IError::get_CurrentState),
        prop_get(2, "HistoryState", &IError::get_HistoryState),
        prop_get(3, "ErroredSeconds", &IError::get_ErroredSeconds),
        prop_get(4, "Count", &IError::get_Count),
        prop_get(5, "Rate", &IError::get_Rate),
    };
    return table;
}

// Both properties hand out a VARIANT, since the counts are 64-bit.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ICounter>() {
    static const DispatchTable table{
        prop_get(1, "TotalCount", &ICounter::get_TotalCount),
        prop_get(2, "LastSecondCount", &ICounter::get_LastSecondCount),
    };
    return table;
}
