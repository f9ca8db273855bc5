#pragma once
// The central event log QUORLOGLib::EventLog, an outside component: what the
// system calls of it.
//
// The system creates it (any server context) for IEventLog, switches it to
// centralised logging through ICentralizedEventLog::put_UseCentralizedLog
// (TRUE) and writes sentences through IEventLog::LogMessage (event type, a
// second value that the system always passes as 0, the text).
//
// The configuration utility writes its records through LogInformation,
// LogWarning and LogError (an identifier and the text); the stand-in keeps
// them as sentences of event type 4, 2 and 1 whose category is the
// identifier.
//
// The stand-in in this folder (an in-process server, `outside_event_log`)
// appends every sentence to <root>/logs/EventLog.log and keeps the records
// in memory for tests (event_log_records).
#include <string>
#include <vector>

#include "outside/reserved_slots.h"
#include "platform/com/dispatch.h"

namespace QUORLOGLib {

struct IEventLog : IDispatch {
    static constexpr IID iid = "{A8438B80-BDBE-4660-86DD-B04BDAC061F6}"_guid;
    using base = IDispatch;
    // Positions 7 to 9: one record of each kind, with its identifier.
    virtual HRESULT LogInformation(LONG id, BSTR text) = 0;
    virtual HRESULT LogWarning(LONG id, BSTR text) = 0;
    virtual HRESULT LogError(LONG id, BSTR text) = 0;
    // Position 10.
    virtual HRESULT LogMessage(LONG event_type, LONG category, BSTR text) = 0;

protected:
    ~IEventLog() = default;
};

struct ICentralizedEventLog : IDispatch {
    static constexpr IID iid = "{CF418500-A05C-11D4-8560-00D0B7834D49}"_guid;
    using base = IDispatch;
    virtual HRESULT get_UseCentralizedLog(VARIANT_BOOL* use) = 0;  // position 7
    virtual HRESULT put_UseCentralizedLog(VARIANT_BOOL use) = 0;   // position 8

protected:
    ~ICentralizedEventLog() = default;
};

// The class, as __uuidof(QUORLOGLib::EventLog) names it.
struct EventLog {
    static constexpr CLSID clsid = "{8D9ACCD0-9F66-11D4-8560-00D0B7834D49}"_guid;
    static constexpr CLSID iid = clsid;
};

}  // namespace QUORLOGLib

// Late binding: only the named members; the reserved positions have no
// dispatch identifier.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QUORLOGLib::IEventLog>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QUORLOGLib::ICentralizedEventLog>();

namespace quor::outside {

// One sentence as the stand-in received it.
struct EventLogRecord {
    LONG event_type;
    LONG category;
    std::string text;  // UTF-8
};

// The sentences the stand-in has received in this process, oldest first.
std::vector<EventLogRecord> event_log_records();
void clear_event_log_records();

// A new log object without activation, for tests that hold the log themselves.
HRESULT create_event_log(QUORLOGLib::IEventLog** log);

}  // namespace quor::outside
