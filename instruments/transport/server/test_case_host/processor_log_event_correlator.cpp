/*
 * Turns notifications from the log file into calls on the logger. Update accepts them while the
 * processor is active and hands added records to RouteRecord, which decides between a new entry
 * and the end of an open one. The constructor observes the file and takes ownership of the logger;
 * the destructor undoes both.
 */
#include "instruments/transport/server/test_case_host/processor_log_event_correlator.h"

#include "instruments/transport/database/db_data_base.h"
#include "instruments/transport/test_case/db_test_log_file.h"
#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/test_case/log_notif.h"

ProcessorLogEventCorrelator::ProcessorLogEventCorrelator(DbTestLogger& logger, DbTestLogFile& log_file)
    : logger_(logger), log_file_(log_file) {
    log_file_.Register(this, 4);
    logger_.RegisterOwner(this);
    log_file_.SetAutoUpdate(false);
    logger_.SetState(ObjectStateReadOnly);
}

ProcessorLogEventCorrelator::~ProcessorLogEventCorrelator() {
    log_file_.Unregister(this);
    if (logger_.GetOwner() == this) logger_.UnregisterOwner(this);
}

void ProcessorLogEventCorrelator::Update(Subject*, Argument* argument) {
    const auto* notification = dynamic_cast<const LogNotif*>(argument);
    // The cast gives null for a missing argument as well as for one of another type, so both are
    // ignored here.
    if (!IsActive() || !notification) return;
    if (notification->GetCode() == LogNotif::RecordAdded && notification->GetRecord())
        RouteRecord(*notification->GetRecord());
    else if (notification->GetCode() == LogNotif::LogCleared)
        logger_.Clear();
}

// Only counters and alarms end what they opened: a record of any other
// kind is one of its own.
void ProcessorLogEventCorrelator::RouteRecord(const LogEventContainer& record) {
    const bool ends = record.GetType() == LogEventContainer::ELogRecordTypeCounter ||
                      record.GetType() == LogEventContainer::ELogRecordTypeAlarm;
    // An alarm with its state set is added and the same alarm with its state clear is correlated;
    // an instant record is added whatever its state.
    if (!ends || record.GetState())
        logger_.AddRecord(record);
    else
        logger_.CorrelateRecord(record);
}
