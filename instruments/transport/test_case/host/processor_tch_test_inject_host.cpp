/*
 * Turns the start, stop and reset requests of the test injection into calls on the host's handler,
 * which it holds by reference and which must therefore outlive it.
 */
#include "instruments/transport/test_case/host/processor_tch_test_inject_host.h"

#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/host/test_case_handler_host.h"

ProcessorTchTestInjectHost::ProcessorTchTestInjectHost(DbTestInject& injection, TestCaseHandlerHost& handler,
                                                       TchActiveTestApps& applications)
    : ProcessorTchTestInject(injection, applications), handler_(handler) {}

void ProcessorTchTestInjectHost::OnStart() {
    handler_.ClearLog();
    handler_.ActivatePowerRestoration();
}

void ProcessorTchTestInjectHost::OnStop() { handler_.DeactivatePowerRestoration(); }

void ProcessorTchTestInjectHost::OnResetStatistics() { handler_.ClearLog(); }

void ProcessorTchTestInjectHost::OnResetHistory() {
    // Unlike a statistics reset, a history reset leaves the log alone while the injection is
    // running.
    if (!GetInjection().GetRunningStatus()) handler_.ClearLog();
}
