/*
 * Checks the test logger through its list of records and through what it tells an observer.
 * Records are added open or closed; correlating a closing record looks for an open one that
 * matches and ends it in place, or else appends the closing record. The fixture registers a
 * recorder that keeps the notification codes and copies of the records, so the tests can compare
 * the stored list with the sequence told. Further tests cover the full log, clearing and ranges.
 */
#include "instruments/transport/test_case/db_test_logger.h"

#include <gtest/gtest.h>

#include <vector>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/test_case/log_notif.h"

namespace {

using Type = std::uint32_t;
constexpr Type kCounter = LogEventContainer::ELogRecordTypeCounter;
constexpr Type kAlarm = LogEventContainer::ELogRecordTypeAlarm;
constexpr Type kInstant = LogEventContainer::ELogRecordTypeInstant;

// The identifier is passed as 0 because the logger gives each record its own number when it takes
// it.
LogEventContainer Record(Type type, std::uint32_t time, bool state, std::uint64_t count = 0, double rate = 0,
                         const char* event = "AlarmLos") {
    return LogEventContainer(0, time, type, "/Pirrow/Layer", event, state, count, rate, 0);
}

// What the logger told, in order: codes (a bare notification as 255) and
// copies of the records.
struct Recorder : Observer {
    // The cast gives null for a missing argument as well as for one of another type, and both are
    // kept as 255. Records are copied because the logger changes an open record in place later,
    // which would alter what was seen.
    void Update(Subject*, Argument* argument) override {
        const auto* notification = dynamic_cast<const LogNotif*>(argument);
        codes.push_back(notification ? notification->GetCode() : 255);
        if (notification && notification->GetRecord()) records.push_back(*notification->GetRecord());
    }
    std::vector<int> codes;
    std::vector<LogEventContainer> records;
};

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger.Register(&recorder, 4);
        logger.SetDefaults();
    }
    // The recorder is declared after the logger and so destroyed before it; unregistering here
    // keeps the logger from holding a pointer to a dead observer.
    void TearDown() override { logger.Unregister(&recorder); }

    DbTestLogger logger{DbObjectIdentifier("TestCaseHandler", "Logger")};
    Recorder recorder;
};

TEST_F(LoggerTest, RecordsAreNumberedFromOneAndToldWithTheirCopy) {
    logger.AddRecord(Record(kInstant, 5, true));
    logger.AddRecord(Record(kAlarm, 6, true));
    ASSERT_EQ(logger.GetRecordCount(), 2u);
    EXPECT_EQ(logger.Records()[0].GetIdentifier(), 1u);
    EXPECT_EQ(logger.Records()[1].GetIdentifier(), 2u);
    EXPECT_EQ(recorder.codes, (std::vector<int>{LogNotif::RecordAdded, LogNotif::RecordAdded}));
    EXPECT_EQ(recorder.records[1].GetIdentifier(), 2u);
}

// One open and close pair with the result expected. A counter from 100 to 150 counts 50; from 100
// to 40 it counts 40. An alarm closed at 990 after opening at 1000 lasts 0 seconds, as the
// unsigned difference must not wrap.
struct Pairing {
    Type type;
    std::uint32_t opened_at, closed_at;
    std::uint64_t opened_count, closed_count;
    std::uint32_t duration;
    std::uint64_t count;
};

// A counter that went backwards counts the closing value, not a wrapped
// difference.
constexpr Pairing kPairings[] = {
    {kAlarm, 1000, 1060, 0, 0, 60, 0},
    {kAlarm, 1000, 990, 0, 0, 0, 0},
    {kCounter, 1000, 1010, 100, 150, 10, 50},
    {kCounter, 1000, 1010, 100, 40, 10, 40},
};

TEST_F(LoggerTest, AClosingRecordEndsItsOpenRecordInPlace) {
    for (const Pairing& pairing : kPairings) {
        logger.Clear();
        // Emptied after Clear, not before, because clearing the log sends a notification of its
        // own.
        recorder.codes.clear();
        recorder.records.clear();
        logger.AddRecord(Record(pairing.type, pairing.opened_at, true, pairing.opened_count));
        logger.CorrelateRecord(Record(pairing.type, pairing.closed_at, false, pairing.closed_count, 0.001));
        ASSERT_EQ(logger.GetRecordCount(), 1u);
        const LogEventContainer& ended = logger.Records()[0];
        EXPECT_FALSE(ended.GetState());
        EXPECT_EQ(ended.GetIdentifier(), 1u);
        EXPECT_EQ(ended.GetTime(), pairing.opened_at);
        EXPECT_EQ(ended.GetDuration(), pairing.duration) << pairing.closed_at;
        EXPECT_EQ(ended.GetCount(), pairing.count) << pairing.closed_count;
        // The closing record carries 0.001 in every row, but only a counter takes it over; an
        // alarm keeps the rate it opened with.
        EXPECT_DOUBLE_EQ(ended.GetRate(), pairing.type == kCounter ? 0.001 : 0.0);
        ASSERT_EQ(recorder.codes, (std::vector<int>{LogNotif::RecordAdded, LogNotif::RecordUpdated}));
        EXPECT_EQ(recorder.records[1].GetDuration(), pairing.duration);
    }
}

TEST_F(LoggerTest, TheNewestOpenRecordEndsAndAnUnmatchedEndIsKeptAsItIs) {
    logger.AddRecord(Record(kAlarm, 10, true));
    logger.AddRecord(Record(kAlarm, 20, true));
    logger.AddRecord(Record(kAlarm, 21, true, 0, 0, "AlarmAis"));
    // The search runs from the newest record and needs the same event: AlarmAis at 21 is passed
    // over, the AlarmLos opened at 20 ends with duration 10, and the one from 10 stays open.
    logger.CorrelateRecord(Record(kAlarm, 30, false));
    EXPECT_TRUE(logger.Records()[0].GetState());
    EXPECT_FALSE(logger.Records()[1].GetState());
    EXPECT_EQ(logger.Records()[1].GetDuration(), 10u);
    logger.CorrelateRecord(Record(kAlarm, 40, false, 0, 0, "AlarmLof"));
    ASSERT_EQ(logger.GetRecordCount(), 4u);
    EXPECT_EQ(logger.Records()[3].GetEvent(), "AlarmLof");
    EXPECT_FALSE(logger.Records()[3].GetState());
    EXPECT_EQ(logger.Records()[3].GetDuration(), 0u);
    EXPECT_EQ(logger.Records()[3].GetIdentifier(), 4u);
}

// The open record matches in type and event, so it is the instant type that makes the call throw.
TEST_F(LoggerTest, AnOpenInstantRecordCannotBeEnded) {
    logger.AddRecord(Record(kInstant, 10, true, 0, 0, "StartEvent"));
    EXPECT_THROW(logger.CorrelateRecord(Record(kInstant, 11, false, 0, 0, "StartEvent")), ExceptionBase);
}

TEST_F(LoggerTest, TheRecordThatFillsTheLogRaisesTheAlarmAndNothingIsTakenAfter) {
    for (std::uint32_t index = 0; index < DbTestLogger::kCapacity - 1; ++index)
        logger.AddRecord(Record(kAlarm, index, true));
    EXPECT_EQ(logger.GetLogFullAlarm().GetCurrentState(), AlarmStateAbsent);
    recorder.codes.clear();
    logger.AddRecord(Record(kAlarm, 6000, true));
    EXPECT_EQ(logger.GetRecordCount(), DbTestLogger::kCapacity);
    // The record is told first, then a bare notification follows as the alarm is raised.
    EXPECT_EQ(recorder.codes, (std::vector<int>{LogNotif::RecordAdded, 255}));
    const AlarmContainer& full = logger.GetLogFullAlarm();
    EXPECT_EQ(full.GetHistoryState(), AlarmStatePresent);
    EXPECT_EQ(full.GetCurrentState(), AlarmStatePresent);
    EXPECT_EQ(full.GetAlarmedSeconds(), 0u);

    recorder.codes.clear();
    logger.AddRecord(Record(kAlarm, 6001, true));
    // Open alarms that would match are in the list, yet a full log ignores the closing record too:
    // the last record stays open and nothing is told.
    logger.CorrelateRecord(Record(kAlarm, 6002, false));
    EXPECT_EQ(logger.GetRecordCount(), DbTestLogger::kCapacity);
    EXPECT_TRUE(logger.Records().back().GetState());
    EXPECT_TRUE(recorder.codes.empty());

    logger.Clear();
    EXPECT_EQ(logger.GetRecordCount(), 0u);
    EXPECT_EQ(logger.GetLogFullAlarm().GetCurrentState(), AlarmStateAbsent);
    EXPECT_EQ(logger.GetLogFullAlarm().GetHistoryState(), AlarmStateAbsent);
    EXPECT_EQ(recorder.codes, (std::vector<int>{LogNotif::LogCleared}));
}

// Both bounds are indices from 0 and inclusive, so 1 to 2 gives two records, the first numbered 2.
// A range that reaches past the end is refused, not shortened: 0 to 1 with one record gives null,
// as do reversed bounds and an empty log.
TEST_F(LoggerTest, ARangeInsideTheListIsCopiedAndAnyOtherGivesNone) {
    EXPECT_EQ(logger.GetRecordsInRange(0, 0), nullptr);
    EXPECT_EQ(logger.GetAllRecords(), nullptr);
    logger.AddRecord(Record(kAlarm, 1, true));
    const auto single = logger.GetRecordsInRange(0, 0);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetList().size(), 1u);
    EXPECT_EQ(logger.GetRecordsInRange(0, 1), nullptr);
    logger.AddRecord(Record(kAlarm, 2, true));
    logger.AddRecord(Record(kAlarm, 3, true));
    const auto middle = logger.GetRecordsInRange(1, 2);
    ASSERT_NE(middle, nullptr);
    ASSERT_EQ(middle->GetList().size(), 2u);
    EXPECT_EQ(middle->GetList()[0].GetIdentifier(), 2u);
    EXPECT_EQ(logger.GetRecordsInRange(2, 1), nullptr);
    EXPECT_EQ(logger.GetRecordsInRange(3, 3), nullptr);
    ASSERT_NE(logger.GetAllRecords(), nullptr);
    EXPECT_EQ(logger.GetAllRecords()->GetList().size(), 3u);
}

}  // namespace
