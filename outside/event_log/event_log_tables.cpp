// The dispatch tables of the interfaces event_log.h declares: made once here, not
// in every file that includes it.
#include "outside/event_log/event_log.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QUORLOGLib::IEventLog>() {
    static const DispatchTable table{
        method(1, "LogMessage", &QUORLOGLib::IEventLog::LogMessage),
        method(2, "LogInformation", &QUORLOGLib::IEventLog::LogInformation),
        method(3, "LogWarning", &QUORLOGLib::IEventLog::LogWarning),
        method(4, "LogError", &QUORLOGLib::IEventLog::LogError),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QUORLOGLib::ICentralizedEventLog>() {
    static const DispatchTable table{
        prop_get(1, "UseCentralizedLog", &QUORLOGLib::ICentralizedEventLog::get_UseCentralizedLog, {VT_BOOL}),
        prop_put(1, "UseCentralizedLog", &QUORLOGLib::ICentralizedEventLog::put_UseCentralizedLog, {VT_BOOL}),
    };
    return table;
}
