/*
 * Takes log records from the module or the host and passes them to the log file. Update handles
 * the module's records and checks their numbers, then joins the host's path in WriteLogEvent,
 * which filters, names the source and writes. OpenLog starts a new numbering and file before
 * records are accepted; CloseLog stops acceptance before clearing the file.
 */
#include "instruments/transport/server/test_case_host/processor_log_event.h"

#include "instruments/transport/database/db_data_base.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/test_case/db_test_log_event.h"
#include "instruments/transport/test_case/db_test_log_file.h"
#include "instruments/transport/test_case/db_test_logger.h"

ProcessorLogEvent::ProcessorLogEvent(DbTestLogEvent& log_event, DbTestLogFile& log_file, DbTestLogger& logger)
    : log_event_(log_event), log_file_(log_file), logger_(logger) {
    log_event_.Register(this, 4);
    log_file_.RegisterOwner(this);
    log_file_.SetAutoUpdate(false);
    log_file_.SetState(ObjectStateEditable);
}

ProcessorLogEvent::~ProcessorLogEvent() {
    log_event_.Unregister(this);
    // Ownership may have passed to another object by now, and that one must keep it.
    if (log_file_.GetOwner() == this) log_file_.UnregisterOwner(this);
}

void ProcessorLogEvent::Update(Subject* subject, Argument*) {
    if (!IsActive() || !subject) return;
    LogEventContainer& record = log_event_.GetLogEvent();
    // Instant records stand outside the numbering and neither check nor advance it.
    if (record.GetType() != LogEventContainer::ELogRecordTypeInstant) {
        // The first numbered record after opening sets the start. With 7 first, 8 is expected
        // next; if 10 comes instead, a warning is traced, 10 is still written and 11 is expected.
        if (expected_ == 0) expected_ = record.GetIdentifier();
        if (record.GetIdentifier() != expected_) {
            TraceWarning("ProcessorLogEvent - log event mistmatch:  received %d, expecting %d",
                         static_cast<int>(record.GetIdentifier()), static_cast<int>(expected_));
            expected_ = record.GetIdentifier();
        }
        ++expected_;
    }
    WriteLogEvent(record);
}

// A record of a kind the log does not know could not be read back from
// the file: it is not written.
void ProcessorLogEvent::WriteLogEvent(LogEventContainer& record) {
    if (record.GetType() > LogEventContainer::ELogRecordTypeInstant) {
        TraceWarning("ProcessorLogEvent - a record of unknown type %u is dropped", record.GetType());
        return;
    }
    // Changes the caller's record in place, even when the full log then keeps it from being
    // written.
    if (record.GetEvent() == "StartEvent" || record.GetEvent() == "StopEvent") record.SetSource(test_name_);
    if (logger_.GetLogFullAlarm().GetCurrentState() == AlarmStatePresent) return;
    log_file_.WriteRecord(record);
}

std::string ProcessorLogEvent::FileNameOf(const std::string& test_name) {
    std::string name;
    // Plain ASCII ranges keep the result independent of the locale and drop path separators:
    // "Lab/T-1" gives "LabT1".
    for (const char c : test_name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
    return name;
}

void ProcessorLogEvent::OpenLog(const std::string& test_name) {
    expected_ = 0;
    test_name_ = test_name;
    // One trailing slash is removed, so "Lab/T1/" is known as "Lab/T1" and its file name starts
    // with "LabT1".
    if (!test_name_.empty() && test_name_.back() == '/') test_name_.pop_back();
    log_file_.Open(FileNameOf(test_name_) + file_suffix_ + ".log");
    Activate();
}

void ProcessorLogEvent::CloseLog() {
    Deactivate();
    log_file_.Clear();
}
