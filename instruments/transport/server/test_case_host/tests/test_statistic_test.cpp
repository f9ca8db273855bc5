/*
 * Feeds statistic bodies into a running host as the module would report them and checks what the
 * statistic COM object shows for them. Values are read through its getters, member states by name,
 * and changes through event sinks on its connection point. Bodies of the wrong length must be
 * refused without touching the values, and an object not bound to a record must answer with an
 * error. Because reports are handled on another task, the tests wait for a counter, an event or a
 * trace before they compare.
 */
#include "instruments/transport/server/test_case_host/com_test_statistic.h"

#include <gtest/gtest.h>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/server/test_case_host/tests/event_sink_fixture.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "platform/win/debug_output.h"

namespace {

using host_testing::HostApplication;
using host_testing::StatisticBody;
using quor::transport::ComTestStatistic;

class TestStatisticTest : public ::testing::Test {
protected:
    TestStatisticTest() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        application.Start();
    }
    // The host is stopped before CoUninitialize, so its work ends while COM is still initialised
    // on this thread.
    ~TestStatisticTest() override {
        application.Stop();
        CoUninitialize();
    }
    ComTestStatistic& statistic() { return *application.handler->GetComStatistic(); }
    // The name string is allocated and freed here, after the call has returned. A failing call is
    // recorded as a test failure and gives the zero state unless the call wrote another.
    EObjectState MemberState(const char16_t* name) {
        BSTR member = SysAllocString(name);
        EObjectState state{};
        EXPECT_EQ(statistic().GetMemberState(member, &state), S_OK);
        SysFreeString(member);
        return state;
    }
    // Takes the getter as a member pointer, so the time properties share the same checks. The
    // currency variant serves as a carrier for a 64-bit integer, which is returned raw and without
    // currency's scaling by 10,000.
    LONGLONG Time(HRESULT (ComTestStatistic::*get)(VARIANT*)) {
        VARIANT value{};
        EXPECT_EQ((statistic().*get)(&value), S_OK);
        EXPECT_EQ(value.vt, VT_CY);
        return value.cyVal.int64;
    }

    HostApplication application;
};

TEST_F(TestStatisticTest, TimesApplyOnceATestStarted) {
    // Before the first report the getter still succeeds and gives 0; that no time applies yet is
    // told only by the member state.
    EXPECT_EQ(Time(&ComTestStatistic::get_StartTime), 0);
    EXPECT_EQ(MemberState(u"StartTime"), ObjectStateUnapplicable);
    EXPECT_EQ(MemberState(u"ElapsedTime"), ObjectStateUnapplicable);
    EXPECT_EQ(MemberState(u"IsMounted"), ObjectStateReadOnly);

    ASSERT_TRUE(application.Report(StatisticBody(true, true, 1'000'000'000)));
    EXPECT_EQ(Time(&ComTestStatistic::get_StartTime), 1'000'000'000);
    EXPECT_EQ(Time(&ComTestStatistic::get_RunningTimer), 0);
    EXPECT_EQ(MemberState(u"StartTime"), ObjectStateReadOnly);
    EXPECT_EQ(MemberState(u"ElapsedTime"), ObjectStateReadOnly);
    EXPECT_EQ(statistic().get_StartTime(nullptr), E_POINTER);
}

TEST_F(TestStatisticTest, EveryAlarmTypeAnswersTheLocAlarm) {
    AlarmContainer loc;
    loc.Set(AlarmStatePresent, AlarmStatePresent, 7);
    ASSERT_TRUE(application.Report(StatisticBody(true, true, 1, loc)));
    EXPECT_EQ(host_testing::ClientLocAlarm(statistic()), std::make_pair(EAlarmState::AlarmStatePresent, LONG{7}));
}

TEST_F(TestStatisticTest, SinksHearOfStatisticsAndTestStates) {
    using Sink = host_testing::EventSink<IBaseObjectEvents>;
    // The object is addressed through its ITestStatistic base, which settles whose IUnknown the
    // connection point calls start from.
    IUnknown* object = static_cast<ITestStatistic*>(&statistic());
    CComPtr<IConnectionPointContainer> container;
    object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p));
    CComPtr<IConnectionPoint> none;
    // The code is COM's CONNECT_E_NOCONNECTION: the statistic's own event interface is not
    // offered, and sinks connect through IBaseObjectEvents instead.
    EXPECT_EQ(container->FindConnectionPoint(ITestStatisticEvents::iid, &none.p), static_cast<HRESULT>(0x80040200));

    CComPtr<Sink> kept, dropped;
    Sink::CreateInstance(&kept.p);
    Sink::CreateInstance(&dropped.p);
    const DbObjectStats& stats = application.handler->GetStatistic()->GetStats();
    // Read before the first sink connects. Taken afterwards, the count might already include the
    // module's answer, and the wait for one more would then miss it.
    const std::uint32_t applied = stats.Get(DbObjectStats::DeserializeAndRefresh);
    const DWORD keep = host_testing::Advise<IBaseObjectEvents>(object, kept.p);
    // The first sink makes the copy visible, which the module answers.
    ASSERT_TRUE(application.WaitForStatistic(applied + 1));
    const std::size_t before = kept->WaitFor(1).size();
    const DWORD drop = host_testing::Advise<IBaseObjectEvents>(object, dropped.p);
    ASSERT_NE(drop, 0u);
    // The second sink leaves before the report and the state change below, and its list must still
    // be empty at the end.
    host_testing::Unadvise<IBaseObjectEvents>(object, drop);

    ASSERT_TRUE(application.Report(StatisticBody(true, false)));
    // The module may answer the visible copy once more, late: at least one
    // event more each time.
    const std::size_t statistics = kept->WaitFor(before + 1).size();
    EXPECT_GE(statistics, before + 1) << "the statistics";
    {
        // The block ends the key's life before the wait, so the database lock is not held while
        // the event is awaited.
        DbAccessKey key(&application.manager);
        application.handler->GetTestState()->SetTestState(TestStateMonitoringStopped);
        application.handler->GetTestState()->Update();
    }
    EXPECT_GE(kept->WaitFor(statistics + 1).size(), statistics + 1) << "the test state";
    EXPECT_TRUE(dropped->Calls().empty());
    ETestState state{};
    EXPECT_EQ(statistic().get_TestState(&state), S_OK);
    EXPECT_EQ(state, TestStateMonitoringStopped);
    host_testing::Unadvise<IBaseObjectEvents>(object, keep);
}

// Bodies the module's record cannot be read from: each is refused with the
// database's trace and changes nothing, and the next sound one applies.
TEST_F(TestStatisticTest, BodiesOfAnotherLengthAreRefused) {
    const std::vector<std::uint8_t> body = StatisticBody(true, true, 99);
    // Three bodies that are too long: one byte more, padding up to 1200 bytes, and a repeatable
    // pattern five bytes longer than the sound body. The pattern starts 11, 48, 85.
    std::vector<std::uint8_t> longer = body, much_longer = body, noise(body.size() + 5);
    longer.push_back(0);
    much_longer.resize(1200, 0xA5);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const std::pair<std::vector<std::uint8_t>, const char*> refused[] = {
        {std::vector<std::uint8_t>(body.begin(), body.end() - 1), "Read past the end of the data"},
        {std::vector<std::uint8_t>(body.begin(), body.begin() + 3), "Read past the end of the data"},
        {{}, "Read past the end of the data"},
        {longer, "Data beyond the end of the object"},
        {much_longer, "Data beyond the end of the object"},
        {noise, "Data beyond the end of the object"},
    };
    for (const auto& [bad, trace] : refused) {
        // Two of the expected texts occur in several rows, so old traces are cleared first;
        // otherwise a row could match the trace of an earlier one.
        quor::win::clear_trace();
        // True here means that the body was delivered, not that it was accepted.
        ASSERT_TRUE(application.Report(bad));
        // Waiting for the trace also orders the test: the body has been dealt with before the
        // unchanged values are read.
        EXPECT_TRUE(quor::win::wait_for_trace(std::string(trace) + " from Database Message task", 5000)) << bad.size();
        EXPECT_EQ(Time(&ComTestStatistic::get_StartTime), 0) << bad.size();
        EXPECT_FALSE(application.handler->GetStatistic()->GetIsMounted());
    }
    // The sound body and its cut copies carry a set mounted flag, yet the state has not moved.
    EXPECT_EQ(application.State(), TestStateNotMounted);
    ASSERT_TRUE(application.Report(body));
    EXPECT_EQ(Time(&ComTestStatistic::get_StartTime), 99);
}

// The object is created directly, without a host to bind it. The output pointers are valid, so
// E_POINTER here stands for the absent record.
TEST(TestStatisticObject, TestStateNeedsItsRecord) {
    CComPtr<ComTestStatistic> unbound;
    ASSERT_EQ(ComTestStatistic::CreateInstance(&unbound.p), S_OK);
    ETestState state{};
    EXPECT_EQ(unbound->get_TestState(&state), E_POINTER);
    VARIANT value{};
    EXPECT_EQ(unbound->get_StartTime(&value), E_POINTER);
    CComPtr<IAlarm> alarm;
    EXPECT_EQ(unbound->GetAlarm(TestAlarmLoc, &alarm.p), E_POINTER);
}

}  // namespace
