/*
 * Tests the way of a log record from the module's event record through the processor into a main
 * file, its backup and the logger, where the correlator joins the end of an alarm to its
 * beginning. The fixture builds this chain afresh for each test, and a test opens the log before
 * it sends records. The cases cover numbering, replay and repair of stored files, markup, closing,
 * gaps in the module's numbers and a full log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "instruments/transport/test_case/db_test_log_event.h"
#include "instruments/transport/test_case/db_test_log_file.h"
#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/test_case/host/processor_log_event.h"
#include "instruments/transport/test_case/host/processor_log_event_correlator.h"
#include "instruments/transport/test_case/tests/log_root_fixture.h"

namespace {

namespace fs = std::filesystem;
using log_testing::LogRootTest;

constexpr char kTest[] = "/Pirrow/Test[@id='1']/";
// Follows from kTest: the slashes, brackets, quotes, @ and = are dropped, which leaves
// "PirrowTestid1"; then come the suffix set in SetUp and ".log".
constexpr char kName[] = "PirrowTestid1_C0_L0_U1_S3.log";

// A state of true opens an alarm, and a later record of the same source and event with false ends
// it.
LogEventContainer Alarm(std::uint32_t identifier, std::uint32_t time, bool state, const char* event = "AlarmLos") {
    return LogEventContainer(identifier, time, LogEventContainer::ELogRecordTypeAlarm, "/Pirrow/Layer", event, state,
                             0, 0, 0);
}

// Builds the text a log file of that many records should have, numbered from 0 and timed from 100.
// Even records open the alarm and odd ones end it: Lines(3) is open at 100, end at 101, open at
// 102.
std::string Lines(std::uint32_t count) {
    std::string text;
    for (std::uint32_t index = 0; index < count; ++index)
        text += DbTestLogFile::RecordLine(Alarm(index, 100 + index, index % 2 == 0));
    return text;
}

// The chain of one test: the module's record, the file, the logger and
// the two processors between them.
class TestLog : public LogRootTest {
protected:
    // The processor and the correlator are given references to the file, so it is made first and,
    // in TearDown, destroyed last.
    void SetUp() override {
        LogRootTest::SetUp();
        file = std::make_unique<DbTestLogFile>(DbObjectIdentifier("TestCaseHandler", "LogFile"));
        processor = std::make_unique<ProcessorLogEvent>(event, *file, logger);
        processor->SetFileSuffix("_C0_L0_U1_S3");
        correlator = std::make_unique<ProcessorLogEventCorrelator>(logger, *file);
        correlator->Activate();
    }
    void TearDown() override {
        correlator.reset();
        processor.reset();
        file.reset();
        LogRootTest::TearDown();
    }
    // As the module's update arrives.
    void Arrive(const LogEventContainer& record) {
        // Setting the value and notifying are separate steps; the record reaches the processor
        // through the notification.
        event.LogEvent().GetModifiableValue() = record;
        event.Notify(nullptr, 4);
    }
    // Returns only lines that end in a newline: "a\nb" gives just "a". A torn last line is thus
    // not counted.
    std::vector<std::string> FileLines(const fs::path& path) {
        std::vector<std::string> lines;
        const std::string text = ReadText(path);
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    DbTestLogEvent event{DbObjectIdentifier("TestCaseHandler", "LogEvent")};
    DbTestLogger logger{DbObjectIdentifier("TestCaseHandler", "Logger")};
    std::unique_ptr<DbTestLogFile> file;
    std::unique_ptr<ProcessorLogEvent> processor;
    std::unique_ptr<ProcessorLogEventCorrelator> correlator;
};

TEST_F(TestLog, TheFirstRecordIsZeroInBothFilesAndOneInTheLogger) {
    processor->OpenLog(kTest);
    // The module's numbers 17 and 18 appear in neither place: the files count from 0 and the
    // logger from 1. The second record ends the alarm of the first, so the logger holds one entry
    // with a duration of 1060 - 1000 = 60, while the files keep both lines.
    Arrive(Alarm(17, 1000, true));
    Arrive(Alarm(18, 1060, false));
    ASSERT_EQ(logger.GetRecordCount(), 1u);
    EXPECT_EQ(logger.Records()[0].GetIdentifier(), 1u);
    EXPECT_EQ(logger.Records()[0].GetDuration(), 60u);
    const std::vector<std::string> lines = FileLines(MainFile(kName));
    ASSERT_EQ(lines.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(lines[0].rfind("<TestLogEvent><identifier>0</identifier>", 0), 0u) << lines[0];
    EXPECT_EQ(ReadText(BackupFile(kName)), ReadText(MainFile(kName)));
}

TEST_F(TestLog, AStoredLogIsReplayedAndNewRecordsFollowIt) {
    WriteText(MainFile(kName), Lines(10));
    WriteText(BackupFile(kName), Lines(10));
    processor->OpenLog(kTest);
    EXPECT_EQ(file->GetRecordCount(), 10u);
    // Opening records 0, 2, ... are ended by the records after them.
    EXPECT_EQ(logger.GetRecordCount(), 5u);
    // The module's number is 1, yet the line gets 10, the next after the stored 0 to 9.
    Arrive(Alarm(1, 200, true));
    const std::vector<std::string> lines = FileLines(MainFile(kName));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[10].rfind("<TestLogEvent><identifier>10</identifier>", 0), 0u) << lines[10];
}

struct Restoration {
    const char* what;
    std::string main, backup;
    bool main_exists, backup_exists;
    // How many records are read before the first line that is not whole, taken from the better of
    // the two files.
    std::uint32_t replayed;
};

TEST_F(TestLog, OpeningRestoresThePairFromTheFileWithMoreWholeRecords) {
    // Four whole lines and the first 30 characters of the fifth, which end inside its identifier
    // element and carry no newline.
    const std::string torn = Lines(4) + Lines(5).substr(Lines(4).size(), 30);
    const std::vector<Restoration> cases = {
        {"main deleted", "", Lines(3), false, true, 3},
        {"backup missing", Lines(3), "", true, false, 3},
        {"main shorter", Lines(2), Lines(4), true, true, 4},
        {"tie", Lines(3), Lines(3), true, true, 3},
        {"torn last line", torn, torn, true, true, 4},
        {"foreign line", Lines(2) + "hello\n" + Lines(3), Lines(1), true, true, 2},
    };
    for (const Restoration& restoration : cases) {
        SCOPED_TRACE(restoration.what);
        // The cases share one fixture, so the files and the logger of the previous case are
        // cleared away first.
        fs::remove(MainFile(kName));
        fs::remove(BackupFile(kName));
        if (restoration.main_exists) WriteText(MainFile(kName), restoration.main);
        if (restoration.backup_exists) WriteText(BackupFile(kName), restoration.backup);
        logger.Clear();
        processor->OpenLog(kTest);
        EXPECT_EQ(file->GetRecordCount(), restoration.replayed);
        // Compared as whole text: a torn tail or foreign line must be gone from both files, not
        // merely skipped in reading.
        EXPECT_EQ(ReadText(MainFile(kName)), Lines(restoration.replayed));
        EXPECT_EQ(ReadText(BackupFile(kName)), Lines(restoration.replayed));
    }
    // The record after a cut tail has a line of its own.
    Arrive(Alarm(1, 500, true));
    // The last case left two records, so the new one makes three, both as lines and as parsed
    // records.
    EXPECT_EQ(FileLines(MainFile(kName)).size(), 3u);
    EXPECT_EQ(DbTestLogFile::Read(MainFile(kName)).records.size(), 3u);
}

TEST_F(TestLog, LongMarkupAndControlCharactersStayOneLineAndReadBack) {
    std::string source(512, 'x');
    // Each step swaps four characters for four, so the source stays 512 long and consists of 128
    // groups of markup characters.
    for (std::size_t index = 0; index < source.size(); index += 4) source.replace(index, 4, "<&\">");
    std::string event(512, '\x01');
    processor->OpenLog(kTest);
    Arrive(LogEventContainer(1, 7, LogEventContainer::ELogRecordTypeAlarm, source, event, true, 0, 0, 0));
    const DbTestLogFile::Contents read = DbTestLogFile::Read(MainFile(kName));
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(read.records[0].GetSource(), source);
    // Each control character is read back as one question mark, so the length is kept, whereas the
    // markup in the source returns unchanged.
    EXPECT_EQ(read.records[0].GetEvent(), std::string(512, '?'));
}

TEST_F(TestLog, ClosingDeletesBothFilesAndEmptiesTheLogger) {
    processor->OpenLog(kTest);
    Arrive(Alarm(1, 7, true));
    processor->CloseLog();
    EXPECT_FALSE(fs::exists(MainFile(kName)));
    EXPECT_FALSE(fs::exists(BackupFile(kName)));
    EXPECT_EQ(logger.GetRecordCount(), 0u);
    // Records that arrive while no test is open are not taken.
    Arrive(Alarm(2, 8, true));
    EXPECT_EQ(logger.GetRecordCount(), 0u);
}

TEST_F(TestLog, OnlyAGapAfterTheFirstNumberedRecordIsReported) {
    processor->OpenLog(kTest);
    LogEventContainer instant(0, 1, LogEventContainer::ELogRecordTypeInstant, "", "StartEvent", true, 0, 0, 0);
    Arrive(instant);
    // The first number, 5, only sets the start. After 6 the processor expects 7, so 8 is reported
    // once and the expectation moves on to 9. The instant events carry 0 and are left out of the
    // count, both before the first alarm and after the last.
    for (std::uint32_t identifier : {5u, 6u, 8u}) Arrive(Alarm(identifier, identifier, true));
    Arrive(instant);
    EXPECT_EQ(processor->GetExpected(), 9u);
    EXPECT_FALSE(Traced("received 5"));
    EXPECT_TRUE(Traced("ProcessorLogEvent - log event mistmatch:  received 8, expecting 7"));
    EXPECT_EQ(quor::win::trace_lines().size(), 1u);
}

TEST_F(TestLog, StartAndStopEventsTakeTheTestsNameExactlyByName) {
    processor->OpenLog(kTest);
    LogEventContainer start(0, 1, LogEventContainer::ELogRecordTypeInstant, "", "StartEvent", true, 0, 0, 0);
    LogEventContainer other(0, 1, LogEventContainer::ELogRecordTypeInstant, "/own", "startEvent", true, 0, 0, 0);
    // Called directly, without the event record. The empty source of "StartEvent" becomes the
    // test's path without its final slash, while "startEvent" differs in case and keeps "/own".
    processor->WriteLogEvent(start);
    processor->WriteLogEvent(other);
    EXPECT_EQ(logger.Records()[0].GetSource(), "/Pirrow/Test[@id='1']");
    EXPECT_EQ(logger.Records()[1].GetSource(), "/own");
    EXPECT_EQ(ProcessorLogEvent::FileNameOf("/Pirrow/Test[@id='1']"), "PirrowTestid1");
    // A path with nothing but dropped characters gives an empty name.
    EXPECT_EQ(ProcessorLogEvent::FileNameOf("/[@'']/"), "");
}

TEST_F(TestLog, AFullLogWritesNothingMore) {
    processor->OpenLog(kTest);
    Arrive(Alarm(1, 1, true));
    // Raises the full alarm by hand. The record that follows would end the open alarm, but it adds
    // no line to the file and leaves the logger's entry open.
    logger.LogFullAlarm().GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 0);
    Arrive(Alarm(2, 5, false));
    EXPECT_EQ(FileLines(MainFile(kName)).size(), 1u);
    EXPECT_TRUE(logger.Records()[0].GetState());
}

}  // namespace
