/*
 * Holds the scripted module and the host to the same wire format, and then runs them against each
 * other. The body tests fill a host record and a module body with the same values and compare the
 * bytes, so that a field added, moved or resized on one side shows at once. The fixture's tests
 * mount through the client's objects, let the module report, and check what reaches the state, the
 * statistics and the log. Reports are applied on the message task, so a test waits for the change
 * itself before it reads.
 */
#include "outside/module_peer/test_case_module.h"

#include <gtest/gtest.h>

#include <limits>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/test_case/db_alarm_summary_statistic.h"
#include "instruments/transport/test_case/db_test_config.h"
#include "instruments/transport/test_case/db_test_log_event.h"
#include "instruments/transport/test_case/db_test_logger.h"
#include "platform/com/tests/eventually.h"
#include "platform/win/debug_output.h"
#include "instruments/transport/server/test_case_host/tests/module_fixture.h"

namespace {

using quor::com::testing::eventually;

// The host's side of each comparison. The record has to fit in 1024 bytes; the result is cut to
// the size the stream reports, so unused zeros are not compared.
std::vector<std::uint8_t> Serialized(DbObject& record) {
    std::vector<char> buffer(1024, 0);
    DbBinaryStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    record.Serialize(stream);
    return {buffer.begin(), buffer.begin() + stream.GetSize()};
}

// One set of values given to both sides. The summary flag fills two fields of the module's body,
// the alarm and its history.
struct StatisticCase {
    std::int64_t start;
    std::int64_t elapsed;
    bool mounted;
    bool running;
    std::uint32_t history;
    std::uint32_t current;
    std::uint32_t seconds;
    bool summary;
};

// An idle record, a running one, and the ends of the ranges: a negative start, the largest elapsed
// time and the largest count of seconds.
constexpr StatisticCase kStatisticCases[] = {
    {0, 0, false, false, AlarmStateAbsent, AlarmStateInactive, 0, false},
    {1'000'000'000, 5000, true, true, AlarmStatePresent, AlarmStatePresent, 7, true},
    {-1, std::numeric_limits<std::int64_t>::max(), true, false, AlarmStateInactive, AlarmStateAbsent, 0xFFFFFFFFu, false},
};

TEST(TestCaseModuleBodies, StatisticsAreTheHostRecordsBytes) {
    for (const StatisticCase& row : kStatisticCases) {
        DbTestStatistics host(DbObjectIdentifier("TestCaseHandler", "Statistic"));
        host.SetStartTime(row.start);
        host.SetElapsedTime(row.elapsed);
        host.SetIsMounted(row.mounted);
        host.SetIsRunning(row.running);
        host.AlarmLoc().GetModifiableValue().Set(row.history, row.current, row.seconds);
        host.SetSummaryAlarm(row.summary);
        // Fields are set by name, and their order and width come from StatisticFields. The
        // comparison of whole bodies is therefore a check of that table.
        RecordBody module(TestCaseModule::StatisticFields());
        module.SetNumber("StartTime", row.start);
        module.SetNumber("ElapsedTime", row.elapsed);
        module.SetNumber("IsMounted", row.mounted);
        module.SetNumber("IsRunning", row.running);
        module.SetNumber("AlarmLoc.History", row.history);
        module.SetNumber("AlarmLoc.Current", row.current);
        module.SetNumber("AlarmLoc.Seconds", row.seconds);
        module.SetNumber("SummaryAlarm", row.summary);
        // The host sets the alarm and its history with a single call, and the module has to set
        // both to produce the same bytes.
        module.SetNumber("SummaryAlarmHistory", row.summary);
        const std::vector<std::uint8_t> bytes = Serialized(host);
        EXPECT_EQ(module.Encode(), bytes) << row.start;

        // The way back: the last row's seconds must be read as 4294967295 and its start as -1, so
        // one field is unsigned and the other signed.
        RecordBody read(TestCaseModule::StatisticFields());
        ASSERT_TRUE(read.Decode(bytes));
        EXPECT_EQ(read.Number("StartTime"), row.start);
        EXPECT_EQ(read.Number("AlarmLoc.Seconds"), row.seconds);
    }
}

TEST(TestCaseModuleBodies, ConfigurationIsReadFromTheHostRecordsBytes) {
    DbTestConfig host(DbObjectIdentifier("TestCaseHandler", "Configuration"));
    host.TestName().SetValue(StringContainer("NAME"));
    host.TestDescription().SetValue(StringContainer("a test"));
    host.ClockMode().Set(ClockModeLoopTimed);
    host.RestoredStartTime().Set(-5);
    // The largest counter shows that the module reads it unsigned, and the start of -5 above that
    // it keeps the sign.
    host.Mount().Set(0xFFFFFFFFu);
    host.Unmount().Set(3);
    host.TestMode().Set(2);
    const std::vector<std::uint8_t> bytes = Serialized(host);

    RecordBody module(TestCaseModule::ConfigurationFields());
    ASSERT_TRUE(module.Decode(bytes));
    EXPECT_EQ(module.Text("TestName"), "NAME");
    EXPECT_EQ(module.Text("TestDescription"), "a test");
    EXPECT_EQ(module.Number("ClockMode"), ClockModeLoopTimed);
    EXPECT_EQ(module.Number("RestoredStartTime"), -5);
    EXPECT_EQ(module.Number("Mount"), 0xFFFFFFFFll);
    EXPECT_EQ(module.Number("Unmount"), 3);
    EXPECT_EQ(module.Number("TestMode"), 2);
    // Encoding what was read gives the same bytes, so no field is lost or rounded on the way.
    EXPECT_EQ(module.Encode(), bytes);

    // One byte too many, one too few, and a body cut after 20 bytes. A body must fit exactly, and
    // a refused one leaves the values of the last good one untouched instead of half replacing
    // them.
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    for (const auto& bad : {std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1), longer,
                            std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20)}) {
        EXPECT_FALSE(module.Decode(bad)) << bad.size();
        EXPECT_EQ(module.Text("TestName"), "NAME") << "kept";
    }
}

class TestCaseModuleTest : public host_testing::ModuleTest {
protected:
    // Hides the free function of the same name. A failed ASSERT in here ends this helper and not
    // the test that called it.
    void MountTest() { ASSERT_TRUE(host_testing::MountTest(application)) << int(application.State()); }
    bool Reaches(unsigned char state) { return host_testing::Reaches(application, state); }
    std::int64_t StartTime() {
        VARIANT value{};
        EXPECT_EQ(statistic().get_StartTime(&value), S_OK);
        // The time comes in the currency member of the VARIANT and is taken as its raw 64 bits,
        // without the division by 10,000 that a currency amount would need.
        return value.cyVal.int64;
    }
};

TEST_F(TestCaseModuleTest, MountsStartsStopsAndClearsAsTheModuleReports) {
    MountTest();
    // The module stamps its start with this time, so it must be set before the start is asked for.
    module.SetTime(1'000'000'000);
    // Setting the running status returns after the module's report has been applied, so the state
    // can be read at once. Clear does not wait in this way, hence the Reaches after it.
    ASSERT_EQ(injection().put_RunningStatus(VARIANT_TRUE), S_OK);
    EXPECT_EQ(application.State(), TestStateMonitoringStarted);
    EXPECT_EQ(StartTime(), 1'000'000'000);
    ASSERT_EQ(injection().put_RunningStatus(VARIANT_FALSE), S_OK);
    EXPECT_EQ(application.State(), TestStateMonitoringStopped);
    EXPECT_EQ(module.Statistics().Number("IsRunning"), 0);

    ASSERT_EQ(config().Clear(), S_OK);
    ASSERT_TRUE(Reaches(TestStateNotMounted)) << int(application.State());
    EXPECT_EQ(module.Statistics().Number("IsMounted"), 0);
    // The host's counters start again from 0 after a clear.
    MountTest();
}

TEST_F(TestCaseModuleTest, ADelayedReportStillEndsTheWait) {
    MountTest();
    // Set after the mount, so that it is the report of the start that comes late. The count of
    // reports goes up by exactly one: the late report ended the wait, and no second one was
    // needed.
    module.SetReportDelay(std::chrono::milliseconds(50));
    const std::size_t reports = module.Reports();
    ASSERT_EQ(injection().put_RunningStatus(VARIANT_TRUE), S_OK);
    EXPECT_EQ(application.State(), TestStateMonitoringStarted);
    EXPECT_EQ(module.Reports(), reports + 1);
}

TEST_F(TestCaseModuleTest, TheLocAlarmReachesTheClient) {
    // Read before the alarm is sent. Taken afterwards, the count might already include the new
    // report, and the wait would be for one that does not come.
    const std::uint32_t applied =
        application.handler->GetStatistic()->GetStats().Get(DbObjectStats::DeserializeAndRefresh);
    module.SetLocAlarm(AlarmStatePresent, AlarmStatePresent, 7);
    ASSERT_TRUE(application.WaitForStatistic(applied + 1));
    EXPECT_EQ(host_testing::ClientLocAlarm(statistic()), std::make_pair(EAlarmState::AlarmStatePresent, LONG{7}));
}

}  // namespace

TEST(TestCaseModuleBodies, ALogRecordIsTheHostRecordsBytes) {
    // The state is a bool in the host's container but travels as an alarm state: true on this side
    // has to match AlarmStatePresent in the module's body.
    const LogEventContainer record(7, 1'000'060, LogEventContainer::ELogRecordTypeCounter, "/Pirrow/Layer", "BitErrors",
                                   true, 150, 0.001, 0);
    DbTestLogEvent host(DbObjectIdentifier("TestCaseHandler", "LogEvent"));
    host.LogEvent().GetModifiableValue() = record;
    RecordBody module(TestCaseModule::LogEventFields());
    module.SetNumber("Identifier", 7);
    module.SetNumber("Time", 1'000'060);
    module.SetNumber("Type", ModuleLogRecord::Counter);
    module.SetText("Source", "/Pirrow/Layer");
    module.SetText("Event", "BitErrors");
    module.SetNumber("State", AlarmStatePresent);
    module.SetNumber("Count", 150);
    module.SetReal("Rate", 0.001);
    EXPECT_EQ(module.Encode(), Serialized(host));
}

// The module's own numbering: a gap it leaves is the host's warning, and
// each record takes its time from the test's start.
TEST_F(TestCaseModuleTest, TheScriptsRecordsReachTheLogWithTheirGaps) {
    MountTest();
    module.SetTime(1'000'000);
    ASSERT_EQ(injection().put_RunningStatus(VARIANT_TRUE), S_OK);
    quor::win::clear_trace();
    const std::vector<ModuleScriptStep> script = TestCaseModule::RunScript();
    // The first record goes out as number 0 and number 1 is skipped, so the next arrives as 2
    // where the host expects 1. The rest of the script then ends at the script's size, the markup
    // record takes that plus one, and the next free number is the size plus two.
    module.SendLogEvent(script[0].record);
    module.SkipSequence(1);
    EXPECT_EQ(module.Play(std::span(script).subspan(1)), script.size() - 1);
    // The longest text the link carries, full of markup and control characters.
    std::string markup;
    while (markup.size() < 511) markup += "<a&b>\"'\t\n";
    markup.resize(511);
    module.SendLogEvent({ModuleLogRecord::Instant, markup, markup, false, 0, 0, 70});
    EXPECT_EQ(module.NextSequence(), script.size() + 2);
    EXPECT_TRUE(quor::win::wait_for_trace("received 2, expecting 1", 5000));
    DbTestLogger& logger = *application.handler->GetLogger();
    {
        host_testing::RecordWatch watch(application.manager, logger);
        // The records arrive on the message task. A duration is filled in when an alarm ends, so
        // the wait is for the fifth record and for the first one's 60 seconds together.
        ASSERT_TRUE(watch.WaitUntil([&] { return logger.Records().size() == 5 && logger.Records()[0].GetDuration() == 60; }));
    }
    DbAccessKey key(&application.manager);
    const LogEventContainer& los = logger.Records()[0];
    EXPECT_EQ(los.GetEvent(), "AlarmLos");
    // The module's clock stood at 1,000,000 at the start, and the first record lies one second
    // after it.
    EXPECT_EQ(los.GetTime(), 1'000'001u);
    EXPECT_EQ(logger.Records()[1].GetDuration(), 5u) << "AIS";
    EXPECT_EQ(logger.Records()[2].GetCount(), 50u) << "bit errors";
    // Source and event must come back character for character: nothing is escaped, cut or dropped
    // on the link or in the log.
    EXPECT_EQ(logger.Records().back().GetSource(), markup);
    EXPECT_EQ(logger.Records().back().GetEvent(), markup);
}

// A full log takes no more records, and nothing on the way keeps them: a
// hundred thousand more leave the log, and the module's record of what the
// host sent, as large as they were.
TEST_F(TestCaseModuleTest, AFullLogKeepsItsSizeUnderAHundredThousandMoreRecords) {
    MountTest();
    ASSERT_EQ(injection().put_RunningStatus(VARIANT_TRUE), S_OK);
    DbTestLogger& logger = *application.handler->GetLogger();
    {
        DbAccessKey key(&application.manager);
        // The log is declared full by its alarm instead of being filled, and under the key, as the
        // message task reads the same record.
        logger.LogFullAlarm().GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 0);
    }
    ModulePeer& peer = application.Peer();
    // What the peer holds of the host's datagrams, counted as the budget counts it: the bytes
    // themselves and a fixed overhead for each.
    const auto kept = [&] {
        std::size_t bytes = 0;
        for (const auto& datagram : peer.Datagrams()) bytes += datagram.size() + RecordTrail<int>::kOverhead;
        return bytes;
    };
    constexpr std::size_t kRecords = 100'000;
    constexpr std::size_t kAhead = 1000;  // sent before the host's acknowledgements catch up
    const std::size_t acknowledged = peer.AcknowledgementsReceived();
    for (std::size_t sent = 0; sent < kRecords; ++sent) {
        module.SendLogEvent({ModuleLogRecord::Alarm, "/Pirrow/Test[@id='1']/Stm16", "AlarmLos", sent % 2 == 0, 0, 0, 0});
        // Looks at the acknowledgements once in a thousand records. At index 1999, for instance,
        // at least 999 new ones must be in before more is sent, which keeps the number of records
        // under way to about a thousand.
        if (sent % kAhead != kAhead - 1) continue;
        ASSERT_TRUE(eventually([&] { return peer.AcknowledgementsReceived() + kAhead >= acknowledged + sent; }))
            << sent;
    }
    // Waits for the last acknowledgement, so that the size and the log are measured after all
    // records have been handled and not while some are still under way.
    ASSERT_TRUE(eventually([&] { return peer.AcknowledgementsReceived() >= acknowledged + kRecords; }));
    EXPECT_LE(kept(), RecordTrail<int>::kBudget);
    DbAccessKey key(&application.manager);
    EXPECT_TRUE(logger.Records().empty());
}

TEST(TestCaseModuleBodies, TheAlarmSummaryIsTheHostRecordsBytes) {
    DbAlarmSummaryStatistic host(DbObjectIdentifier("TestCaseHandler", "AlarmSummary"));
    host.SetDefaults();
    // Set to absent to match the module's body, which leaves this alarm for the host to fill in.
    host.LogFullAlarm().GetModifiableValue().Set(AlarmStateAbsent, AlarmStateAbsent, 0);
    AlarmSummaryLayer& errors = host.GetLayer(23)->GetModifiableValue();
    errors.SetUsed(true);
    errors.SetCurrent(AlarmStatePresent);
    errors.SetHistory(AlarmStatePresent);
    // The two states differ on purpose: if one side swapped history and current, the bytes would
    // not match.
    host.LocAlarm().GetModifiableValue().Set(AlarmStatePresent, AlarmStateAbsent, 9);

    RecordBody module(TestCaseModule::AlarmSummaryFields());
    // Declared before the module, which uses it, and so destroyed after it. No application is
    // needed to build a body.
    ModulePeer peer;
    TestCaseModule made(peer);
    module = made.AlarmSummary();
    EXPECT_EQ(module.Number("LogFullAlarm.Current"), AlarmStateAbsent) << "for the host to merge its own";
    made.SetSummaryLayer(23, true, AlarmStatePresent, AlarmStatePresent);
    made.SetSummaryAlarm("AlarmLoc", AlarmStatePresent, AlarmStateAbsent, 9);
    // Compared as hex text, so that a difference prints as two readable strings.
    EXPECT_EQ(ModulePeer::ToHex(made.AlarmSummary().Encode()), ModulePeer::ToHex(Serialized(host)));
}
