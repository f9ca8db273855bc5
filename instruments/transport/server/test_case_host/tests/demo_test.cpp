/*
 * Checks that in demo mode a test can be run with no module attached. Starting and stopping go
 * through the injection object, and the effects are read from the test state, the statistics and
 * the logger. Both tests first mount the test and set its state to MonitoringStopped, and only
 * then call Start.
 */
#include "instruments/transport/server/test_case_host/processor_tch_demo.h"

#include <gtest/gtest.h>

#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "instruments/transport/test_case/tests/log_root_fixture.h"

namespace {

using host_testing::HostApplication;

class Demo : public log_testing::LogRootTest {
protected:
    void SetUp() override {
        LogRootTest::SetUp();
        application = std::make_unique<HostApplication>();
        // Set before Start, so that the host comes up with the demo processor that the first test
        // asks for.
        application->manager.SetDemoMode(true);
        application->Start();
        DbAccessKey key(&application->manager);
        // The path ends in a slash, but the events name their source without it.
        application->handler->OpenLog("/Pirrow/Test[@id='1']/");
    }
    void TearDown() override {
        application.reset();
        LogRootTest::TearDown();
    }
    void Mount(unsigned char mount) {
        DbAccessKey key(&application->manager);
        application->handler->GetStructure()->SetMount(mount);
    }
    std::vector<std::string> Events() {
        DbAccessKey key(&application->manager);
        std::vector<std::string> events;
        // The loop refers to the logger's own records, so the key is held throughout, and only
        // copied strings leave the function.
        for (const LogEventContainer& record : application->handler->GetLogger()->Records())
            events.push_back(record.GetEvent() + " " + record.GetSource());
        return events;
    }

    std::unique_ptr<HostApplication> application;
};

TEST_F(Demo, ATestStartsAndStopsWithoutAModuleAndLogsBoth) {
    TestCaseHandlerHost& handler = *application->handler;
    ASSERT_NE(handler.GetDemoProcessor(), nullptr);
    Mount(TestMountMounted);
    // Mounting alone must not write to the log, so the two events checked at the end come from
    // Start and Stop.
    EXPECT_TRUE(Events().empty());
    {
        DbAccessKey key(&application->manager);
        handler.GetTestState()->SetTestState(TestStateMonitoringStopped);
        handler.GetInjection()->Start();
    }
    EXPECT_EQ(application->State(), TestStateMonitoringStarted);
    {
        DbAccessKey key(&application->manager);
        const std::int64_t start = handler.GetStatistic()->GetStartTime();
        EXPECT_NE(start, 0);
        // The start event and the statistics must carry the very same time, not two separate
        // readings of the clock.
        EXPECT_EQ(handler.GetLogger()->Records()[0].GetTime(), start);
        handler.GetInjection()->Stop();
    }
    EXPECT_EQ(application->State(), TestStateMonitoringStopped);
    EXPECT_EQ(Events(), (std::vector<std::string>{"StartEvent /Pirrow/Test[@id='1']",
                                                  "StopEvent /Pirrow/Test[@id='1']"}));
}

TEST_F(Demo, UnmountingARunningTestClearsItsTimesButNotItsRunning) {
    TestCaseHandlerHost& handler = *application->handler;
    Mount(TestMountMounted);
    {
        DbAccessKey key(&application->manager);
        handler.GetTestState()->SetTestState(TestStateMonitoringStopped);
        handler.GetInjection()->Start();
    }
    // Unmounts without stopping first. The mount flag and both times are cleared, while the
    // running flag stays set, so a start time of 0 does not mean that the test is stopped.
    Mount(TestMountCleared);
    DbAccessKey key(&application->manager);
    DbTestStatistics& statistics = *handler.GetStatistic();
    EXPECT_FALSE(statistics.GetIsMounted());
    EXPECT_EQ(statistics.GetStartTime(), 0);
    EXPECT_EQ(statistics.GetElapsedTime(), 0);
    EXPECT_TRUE(statistics.GetIsRunning());
}

}  // namespace
