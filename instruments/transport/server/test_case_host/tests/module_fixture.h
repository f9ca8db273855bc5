#pragma once
// The handler with the fixture's test node over the peer with the module's
// test case on it: a test is mounted as a client mounts it, and the module
// reports its starts and stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "instruments/transport/object_model/operation_signal.h"
#include "instruments/transport/link/tests/temporary_root.h"
#include "instruments/transport/server/test_case_host/com_test_configuration.h"
#include "instruments/transport/server/test_case_host/com_test_injection.h"
#include "instruments/transport/server/test_case_host/com_test_statistic.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "outside/module_peer/test_case_module.h"

namespace host_testing {

// Until the message task has moved the state there.
inline bool Reaches(HostApplication& application, unsigned char state) {
    DbTestState& record = *application.handler->GetTestState();
    RecordWatch watch(application.manager, record);
    return watch.WaitUntil([&] { return record.GetTestState() == state; });
}

// The test tree configured and mounted through the client's configuration
// object, until the module reported it mounted (state 3); needs the test node.
inline bool MountTest(HostApplication& application) {
    application.handler->GetTchAppParam()->SetMountable(true);
    quor::transport::ComTestConfiguration& config = *application.handler->GetComConfiguration();
    if (config.ConfigureTestTree() != S_OK || application.State() != TestStateTestTree) return false;
    return config.Mount() == S_OK && Reaches(application, TestStateMonitoringStopped);
}

class ModuleTest : public ::testing::Test {
protected:
    ModuleTest() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        application.AddTestNode();
        application.Start();
    }
    ~ModuleTest() override {
        quor::transport::OperationSignal::UseClock(nullptr);
        application.Stop();
        CoUninitialize();
    }
    quor::transport::ComTestConfiguration& config() { return *application.handler->GetComConfiguration(); }
    quor::transport::ComTestInjection& injection() { return *application.handler->GetComInjection(); }
    quor::transport::ComTestStatistic& statistic() { return *application.handler->GetComStatistic(); }

    // Its own machine root: a started test leaves its log and its signs of
    // life in files, which the other test programs must not meet.
    link_testing::TemporaryRoot root;
    HostApplication application;
    TestCaseModule module{application.Peer()};
};

}  // namespace host_testing
