#pragma once
// The server's reactions to the test's requests: a start logs a power
// failure found at start-up or clears the test log, and switches the power
// restoration on; a stop switches it off; resets clear the log.
#include "instruments/transport/test_case/handler/processor_tch_test_inject.h"

class TestCaseHandlerHost;

class ProcessorTchTestInjectHost : public ProcessorTchTestInject {
public:
    ProcessorTchTestInjectHost(DbTestInject& injection, TestCaseHandlerHost& handler, TchActiveTestApps& applications);

    void OnStart() override;
    void OnStop() override;
    void OnResetStatistics() override;
    void OnResetHistory() override;

private:
    TestCaseHandlerHost& handler_;
};
