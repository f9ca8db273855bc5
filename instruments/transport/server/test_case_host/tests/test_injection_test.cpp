/*
 * Drives the injection object through its COM interface and checks the returned HRESULT, the
 * resulting test state and the messages that went out. One fixture mounts a test whose module
 * reports starts and stops; the other only starts the application and sets test states by hand.
 * Sent messages are read as hex text with platform.Take(), which also empties the list, so a step
 * whose messages are not of interest must be followed by a Take() or the next comparison sees
 * them. Requests that must block run on a second thread while the test holds back an answer or
 * moves a manual clock.
 */
#include "instruments/transport/server/test_case_host/com_test_injection.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/object_model/operation_signal.h"
#include "instruments/transport/object_model/tests/error_info_fixture.h"
#include "instruments/transport/test_case/db_test_statistics.h"
#include "instruments/transport/server/test_case_host/tests/module_fixture.h"
#include "platform/win/model_clock.h"

namespace {

using host_testing::HostApplication;
using quor::transport::ComTestInjection;
using quor::transport::com_testing::thread_error;

// Ends in a space so that a test can append the last byte directly: 6E for a start, 6F for a stop,
// 70 and 71 for the two resets.
const std::string kInjectionHex =
    "CA 54 65 73 74 43 61 73 65 48 61 6E 64 6C 65 72 A7 49 6E 6A 65 63 74 69 6F 6E 00 ";

// Compares with VARIANT_TRUE, which is -1, so a getter that answered 1 would count as not running.
// The start value FALSE makes a getter that fails without writing read as stopped, besides the
// failure EXPECT_EQ records.
bool RunningStatus(ComTestInjection& injection) {
    BOOL running = FALSE;
    EXPECT_EQ(injection.get_RunningStatus(&running), S_OK);
    return running == VARIANT_TRUE;
}

// A mounted test, stopped, whose module reports its starts and stops.
class TestInjectionTest : public host_testing::ModuleTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // mounted test; the printed state tells where mounting ended.
        ASSERT_TRUE(host_testing::MountTest(application)) << int(application.State());
        application.platform.Take();
    }
    bool Running() { return RunningStatus(injection()); }
};

// The injection record's editability follows the test state alone.
class TestInjectionStateTest : public ::testing::Test {
protected:
    // COM is entered before Start() and left only after Stop(), so that the application starts and
    // stops inside it. The Take() drops whatever starting sent.
    TestInjectionStateTest() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        application.Start();
        application.platform.Take();
    }
    ~TestInjectionStateTest() override {
        application.Stop();
        CoUninitialize();
    }
    ComTestInjection& injection() { return *application.handler->GetComInjection(); }

    HostApplication application;
};

// No wait stands between a request and the state check after it: put_RunningStatus itself must not
// return before the module's report has moved the state. A request for the state already reached
// succeeds and sends nothing.
TEST_F(TestInjectionTest, StartAndStopReturnOnceTheModuleReported) {
    ASSERT_EQ(injection().put_RunningStatus(VARIANT_TRUE), S_OK);
    EXPECT_EQ(application.State(), TestStateMonitoringStarted);
    EXPECT_EQ(application.platform.Take(), std::vector<std::string>{kInjectionHex + "6E"});
    EXPECT_EQ(injection().put_RunningStatus(VARIANT_TRUE), S_OK) << "running already";
    EXPECT_TRUE(application.platform.Take().empty());

    // TRUE in C++ is 1 while VARIANT_TRUE is -1, so a caller that passes TRUE asks for a stop.
    ASSERT_EQ(injection().put_RunningStatus(1), S_OK) << "any value but VARIANT_TRUE stops";
    EXPECT_EQ(application.State(), TestStateMonitoringStopped);
    EXPECT_EQ(application.platform.Take(), std::vector<std::string>{kInjectionHex + "6F"});
    EXPECT_EQ(injection().put_RunningStatus(0), S_OK) << "stopped already";
    EXPECT_TRUE(application.platform.Take().empty());
    EXPECT_FALSE(Running());
}

TEST_F(TestInjectionStateTest, NothingIsSentOutsideTheStoppedAndStartedStates) {
    {
        DbAccessKey key(&application.manager);
        application.handler->GetTestState()->SetTestState(TestStateMounting);
    }
    // The ignored request still answers S_OK; only the running status and the empty message list
    // show that nothing happened.
    EXPECT_EQ(injection().put_RunningStatus(VARIANT_TRUE), S_OK);
    EXPECT_FALSE(RunningStatus(injection()));
    EXPECT_TRUE(application.platform.Take().empty());
}

TEST_F(TestInjectionTest, ASilentModuleTimesOutAtSevenSeconds) {
    module.NeverReport(true);
    CManualClock clock;
    quor::transport::OperationSignal::UseClock(&clock);
    // The request blocks, so it needs a thread of its own, with its own COM initialisation. The
    // error text is read on that thread too, before COM is left, because COM error information
    // belongs to the thread that set it.
    auto request = std::async(std::launch::async, [&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const HRESULT result = injection().put_RunningStatus(VARIANT_TRUE);
        const std::u16string text = thread_error().description;
        CoUninitialize();
        return std::make_pair(result, text);
    });
    // Time may move only once the request sleeps on the clock. Moved earlier, the seven seconds
    // would be counted from the later time, and 6999 + 1 would not end them.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    clock.Advance(6999);
    EXPECT_TRUE(clock.WaitForSleepers(1)) << "still waiting";
    EXPECT_EQ(request.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    clock.Advance(1);
    ASSERT_EQ(request.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto [result, text] = request.get();
    EXPECT_EQ(result, static_cast<HRESULT>(0xC004040C));
    EXPECT_EQ(text, u"Operation TimeOut");
    // The module took the start and only its report is missing, so the timeout does not take the
    // request back: the state stays at starting and the status reads as running.
    EXPECT_EQ(application.State(), TestStateStarting);
    EXPECT_TRUE(Running());
    EXPECT_EQ(module.Statistics().Number("IsRunning"), 1) << "started, kept to itself";
}

// An event the module did not take leaves the request undone, so that the
// next one sends again.
TEST_F(TestInjectionTest, AnUnsentOrUnacknowledgedStartIsTakenBack) {
    // The shortened wait makes the withheld acknowledgement fail soon. The code is the same as for
    // a missing report, but here the state falls back to stopped.
    application.manager.SetAnswerWait(100);
    application.Peer().Withhold(ModulePeer::Completed);
    EXPECT_EQ(injection().put_RunningStatus(VARIANT_TRUE), static_cast<HRESULT>(0xC004040C));
    EXPECT_FALSE(Running());
    EXPECT_EQ(application.State(), TestStateMonitoringStopped);
    EXPECT_EQ(application.platform.Take().size(), 1u);

    application.Peer().AnswerAtOnce(ModulePeer::Completed);
    EXPECT_EQ(injection().put_RunningStatus(VARIANT_TRUE), S_OK) << "sent again";
    EXPECT_EQ(application.State(), TestStateMonitoringStarted);
}

// A stop the module took but did not answer is taken back, as a start is;
// one that never reached the module ends the test on this side, and fails:
// no module runs the test for this host any more.
TEST_F(TestInjectionTest, AStopThatCannotReachTheModuleEndsTheTestHereAndFails) {
    ASSERT_EQ(injection().put_RunningStatus(VARIANT_TRUE), S_OK);
    application.manager.SetAnswerWait(100);
    application.Peer().Withhold(ModulePeer::Completed);
    EXPECT_EQ(injection().put_RunningStatus(VARIANT_FALSE), static_cast<HRESULT>(0xC004040C));
    EXPECT_TRUE(Running()) << "the stop is taken back";
    EXPECT_EQ(application.State(), TestStateMonitoringStarted);

    // The earlier stop was taken back, so the test still runs and this is a real request again.
    // With the peer closed the code differs, and the state moves to stopped although the call
    // fails.
    application.Peer().Close();
    application.platform.SetAckWait(50);
    EXPECT_EQ(injection().put_RunningStatus(VARIANT_FALSE), static_cast<HRESULT>(0xC0040409));
    EXPECT_FALSE(Running());
    EXPECT_EQ(application.State(), TestStateMonitoringStopped);
}

// The requester leaves the database key while the module acknowledges, so
// the module's report of a start or stop may be applied before the
// request's own notification. The request still ends in the state the
// report gives.
TEST_F(TestInjectionTest, AReportAppliedBeforeItsAcknowledgementEndsTheRequest) {
    DbTestStatistics& statistics = *application.handler->GetStatistic();
    // The second pass stops the test that the first one started, which is why the state check at
    // the end of a pass is fatal.
    for (const bool start : {true, false}) {
        application.Peer().Withhold(ModulePeer::Completed);
        auto request = std::async(std::launch::async, [&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            const HRESULT result = injection().put_RunningStatus(start ? VARIANT_TRUE : VARIANT_FALSE);
            CoUninitialize();
            return result;
        });
        host_testing::RecordWatch watch(application.manager, statistics);
        // Seeing the statistics change here proves the order under test, since the acknowledgement
        // is released only further down.
        ASSERT_TRUE(watch.WaitUntil([&] { return statistics.GetIsRunning() == start; }))
            << "the report is applied while the acknowledgement is held back";
        application.Peer().AnswerAtOnce(ModulePeer::Completed);
        EXPECT_EQ(application.Peer().SendWithheld(), 1u);
        ASSERT_EQ(request.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(request.get(), S_OK) << start;
        ASSERT_EQ(application.State(), start ? TestStateMonitoringStarted : TestStateMonitoringStopped);
    }
}

TEST_F(TestInjectionTest, ResetsNeedARunningTest) {
    // Both resets share one refusal, so ResetStatistics too answers with the text about the
    // history.
    for (auto reset : {&ComTestInjection::ResetHistories, &ComTestInjection::ResetStatistics}) {
        EXPECT_EQ((injection().*reset)(), static_cast<HRESULT>(0xC0040401));
        EXPECT_EQ(thread_error().description, u"Performing history reset while stopped is not supported");
    }
    EXPECT_TRUE(application.platform.Take().empty());
    ASSERT_EQ(injection().put_RunningStatus(VARIANT_TRUE), S_OK);
    application.platform.Take();
    EXPECT_EQ(injection().ResetHistories(), S_OK);
    EXPECT_EQ(injection().ResetStatistics(), S_OK);
    EXPECT_EQ(application.platform.Take(), (std::vector<std::string>{kInjectionHex + "70", kInjectionHex + "71"}));
}

TEST_F(TestInjectionStateTest, ApplicableWhileATestIsMounted) {
    DbTestInject& record = *application.handler->GetInjection();
    for (unsigned char state = 0; state <= TestStateStopping; ++state) {
        if (state > TestStateClearing && state < TestStateStarting) continue;
        {
            DbAccessKey key(&application.manager);
            application.handler->GetTestState()->SetTestState(state);
            application.handler->GetTestState()->Update();
        }
        // The comparison leans on the numeric order of the states: a new state numbered between
        // these two ends counts as mounted here.
        const bool mounted = state >= TestStateMonitoringStopped && state <= TestStateSavingTestcaseWhileNotMonitoring;
        EXPECT_EQ(record.GetState(), mounted ? ObjectStateEditable : ObjectStateUnapplicable) << int(state);
        EXPECT_EQ(record.RunningStatus().GetState(), record.GetState());
    }
    CComPtr<IMemberList> members;
    ASSERT_EQ(injection().GetAvailableMembers(&members.p), S_OK);
    LONG count = 0;
    members->get_Count(&count);
    EXPECT_EQ(count, 1);
}

TEST(TestInjectionStates, NothingChangesBeforeTheFirstStateChange) {
    HostApplication application;
    application.Start();
    EXPECT_EQ(application.handler->GetInjection()->GetState(), application.manager.GetInitialState());
}

TEST(TestInjectionObject, NeedsItsRecords) {
    CComPtr<ComTestInjection> unbound;
    // CreateInstance alone binds no records, and each call on such an object must answer E_POINTER
    // instead of reaching for them.
    ASSERT_EQ(ComTestInjection::CreateInstance(&unbound.p), S_OK);
    EXPECT_EQ(unbound->put_RunningStatus(VARIANT_TRUE), E_POINTER);
    BOOL running = FALSE;
    EXPECT_EQ(unbound->get_RunningStatus(&running), E_POINTER);
    EXPECT_EQ(unbound->ResetHistories(), E_POINTER);
}

}  // namespace
