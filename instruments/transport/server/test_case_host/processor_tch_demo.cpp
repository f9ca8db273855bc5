/*
 * Produces statistics and log records on the host from what the structure and injection records
 * report. While active, Update derives the mounted flag from the structure, then applies start,
 * stop and reset events from the injection, and publishes the statistics once at the end. The
 * constructor takes ownership of the statistics and the log event and turns off their automatic
 * updates, so changes go out when Update is called on them.
 */
#include "instruments/transport/server/test_case_host/processor_tch_demo.h"

#include <ctime>

#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_log_event.h"
#include "instruments/transport/test_case/db_test_statistics.h"
#include "instruments/transport/test_case/db_test_structure.h"

ProcessorTchDemo::ProcessorTchDemo(DbTestStatistics& statistics, DbTestStructure& structure, DbTestInject& injection,
                                   DbTestLogEvent& log_event)
    : statistics_(statistics), structure_(structure), injection_(injection), log_event_(log_event) {
    statistics_.SetAutoUpdate(false);
    statistics_.RegisterOwner(this);
    log_event_.SetAutoUpdate(false);
    log_event_.RegisterOwner(this);
    log_event_.SetState(ObjectStateEditable);
    log_event_.SetMembersState(ObjectStateEditable);
}

ProcessorTchDemo::~ProcessorTchDemo() {
    // Observation ends before ownership is given back, so no notification reaches a half-destroyed
    // object.
    Deactivate();
    if (statistics_.GetOwner() == this) statistics_.UnregisterOwner(this);
    if (log_event_.GetOwner() == this) log_event_.UnregisterOwner(this);
}

void ProcessorTchDemo::Activate() {
    // Notifications that arrive before the base class is activated are dropped by the check in
    // Update.
    structure_.Register(this, 4);
    injection_.Register(this, 4);
    ApfProcessor::Activate();
}

void ProcessorTchDemo::Deactivate() {
    structure_.Unregister(this);
    injection_.Unregister(this);
    ApfProcessor::Deactivate();
}

void ProcessorTchDemo::Update(Subject* subject, Argument* argument) {
    if (!IsActive()) return;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const auto* event = subject == &injection_ ? dynamic_cast<const DbArgument*>(argument) : nullptr;
    // Anything but an event from the injection gives -1, which matches no case: a structure change
    // refreshes the mounted flag and publishes, but writes no record.
    const int code = event && event->IsEvent() ? event->GetCode() : -1;
    const unsigned char mount = structure_.GetMount();
    const bool mounted = mount == TestMountMounted || (mount >= 4 && mount <= 6);
    statistics_.SetIsMounted(mounted);
    // Unmounting clears the times but leaves the running flag to the stop event.
    if (!mounted) {
        statistics_.SetStartTime(0);
        statistics_.SetElapsedTime(0);
    }
    switch (code) {
    case DbTestInject::kStartEvent:
        statistics_.SetStartTime(now);
        statistics_.SetIsRunning(true);
        statistics_.SetElapsedTime(0);
        WriteRecord("StartEvent", static_cast<std::uint32_t>(now));
        break;
    case DbTestInject::kStopEvent:
        statistics_.SetIsRunning(false);
        WriteRecord("StopEvent", static_cast<std::uint32_t>(now));
        break;
    // A reset restarts the times and logs a new "StartEvent", without touching the running flag.
    case DbTestInject::kResetStatsEvent:
        statistics_.SetStartTime(now);
        statistics_.SetElapsedTime(0);
        WriteRecord("StartEvent", static_cast<std::uint32_t>(now));
        break;
    default:
        break;
    }
    // One call publishes the changes made above together, so observers do not see a half-updated
    // set.
    statistics_.Update();
}

void ProcessorTchDemo::WriteRecord(const char* event, std::uint32_t time) {
    // The number 0 does no harm to the sequence check, since ProcessorLogEvent leaves instant
    // records out of it; it also fills the empty source with the test's name.
    log_event_.SetLogEvent(
        LogEventContainer(0, time, LogEventContainer::ELogRecordTypeInstant, "", event, true, 0, 0, 0));
    log_event_.Update();
}
