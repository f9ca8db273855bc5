/*
 * Turns the test's start, stop and reset requests into calls on the host handler's log and power
 * restoration. A start is the one request with a choice to make: the last alive time decides
 * whether the log goes on or is emptied.
 */
#include "instruments/transport/server/test_case_host/processor_tch_test_inject_host.h"

#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"
#include "instruments/transport/test_case/log_event_container.h"

#include <ctime>

ProcessorTchTestInjectHost::ProcessorTchTestInjectHost(DbTestInject& injection, TestCaseHandlerHost& handler,
                                                       TchActiveTestApps& applications)
    : ProcessorTchTestInject(injection, applications), handler_(handler) {}

// A start after a power failure logs the outage, from the last sign of
// life to now, in the log it continues; any other start begins a new log.
void ProcessorTchTestInjectHost::OnStart() {
    const ProcessorPowerRestoration* restoration = handler_.GetPowerRestoration();
    const DWORD lost = restoration ? restoration->GetLastAliveTime() : 0;
    if (lost != 0) {
        // Two records bracket the outage: with a last alive time of 1000 and a present time of
        // 1600, the alarm is raised at 1000 and cleared at 1600.
        for (const bool raised : {true, false}) {
            LogEventContainer outage(0, raised ? lost : static_cast<std::uint32_t>(std::time(nullptr)),
                                     LogEventContainer::ELogRecordTypeAlarm, handler_.GetDescription(), "PowerFailure",
                                     raised, 0, 0, 0);
            handler_.LogEvent(outage);
        }
    } else {
        handler_.ClearLog();
    }
    // Follows the read of the last alive time, which belongs to the previous run.
    handler_.ActivatePowerRestoration();
}

void ProcessorTchTestInjectHost::OnStop() { handler_.DeactivatePowerRestoration(); }

void ProcessorTchTestInjectHost::OnResetStatistics() { handler_.ClearLog(); }

void ProcessorTchTestInjectHost::OnResetHistory() {
    // A history reset during a running test leaves the log alone.
    if (!GetInjection().GetRunningStatus()) handler_.ClearLog();
}
