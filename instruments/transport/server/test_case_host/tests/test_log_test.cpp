/*
 * Runs the log of one test from the module's record to the main file, its backup and the logger.
 * OpenLog must come first: it restores the pair of files from what is stored, replays the records
 * into the logger and lets new ones in, until CloseLog deletes both files. The tests prepare files
 * that are missing, cut, damaged, too long or not regular, then open the log and compare both
 * files, the record counts and the trace lines. Others feed records through Arrive() and check
 * their numbering, their pairing into alarms and what happens when the logger or the disk is full.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "instruments/transport/test_case/db_test_log_event.h"
#include "instruments/transport/test_case/db_test_log_file.h"
#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/server/test_case_host/processor_log_event.h"
#include "instruments/transport/server/test_case_host/processor_log_event_correlator.h"
#include "instruments/transport/test_case/tests/log_root_fixture.h"
#include "platform/win/tests/fifo_in_place.h"
#include "platform/win/tests/file_size_limit.h"

namespace {

namespace fs = std::filesystem;
using log_testing::LogRootTest;

constexpr char kTest[] = "/Pirrow/Test[@id='1']/";
// The name is kTest without its punctuation, PirrowTestid1, then the suffix that SetUp gives the
// processor, then .log. If the path or the suffix changes, this must change with it, or the tests
// look at files the log does not use.
constexpr char kName[] = "PirrowTestid1_C0_L0_U1_S3.log";

LogEventContainer Alarm(std::uint32_t identifier, std::uint32_t time, bool state, const char* event = "AlarmLos") {
    return LogEventContainer(identifier, time, LogEventContainer::ELogRecordTypeAlarm, "/Pirrow/Layer", event, state,
                             0, 0, 0);
}

// Records numbered from 0 with times from 100, even ones opening an alarm and odd ones ending it.
// A shorter result is a prefix of a longer one, so Lines(5).substr(Lines(4).size()) is the line of
// record 4 alone.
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
    void SetUp() override {
        LogRootTest::SetUp();
        file = std::make_unique<DbTestLogFile>(DbObjectIdentifier("TestCaseHandler", "LogFile"));
        processor = std::make_unique<ProcessorLogEvent>(event, *file, logger);
        // Without this suffix the processor would open other files than the ones kName stands for.
        processor->SetFileSuffix("_C0_L0_U1_S3");
        correlator = std::make_unique<ProcessorLogEventCorrelator>(logger, *file);
        correlator->Activate();
    }
    // The reverse of SetUp: both processors were given a reference to the file, so they go before
    // it, and the log root goes last.
    void TearDown() override {
        correlator.reset();
        processor.reset();
        file.reset();
        LogRootTest::TearDown();
    }
    // As the module's update arrives.
    void Arrive(const LogEventContainer& record) {
        // Notify() is given no record, so the value must be in place before the observers are
        // told.
        event.LogEvent().GetModifiableValue() = record;
        event.Notify(nullptr, 4);
    }
    // Returns only lines that end in a newline: "a\nb" gives just "a". A record cut off in the
    // middle therefore does not count as a line.
    std::vector<std::string> FileLines(const fs::path& path) {
        std::vector<std::string> lines;
        const std::string text = ReadText(path);
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    // The event and the logger are plain members, built before SetUp and destroyed after TearDown,
    // so they outlive the processors that refer to them.
    DbTestLogEvent event{DbObjectIdentifier("TestCaseHandler", "LogEvent")};
    DbTestLogger logger{DbObjectIdentifier("TestCaseHandler", "Logger")};
    std::unique_ptr<DbTestLogFile> file;
    std::unique_ptr<ProcessorLogEvent> processor;
    std::unique_ptr<ProcessorLogEventCorrelator> correlator;
};

TEST_F(TestLog, TheFirstRecordIsZeroInBothFilesAndOneInTheLogger) {
    processor->OpenLog(kTest);
    Arrive(Alarm(17, 1000, true));
    // Same source and event as the record before, with the state off, so it ends that alarm
    // instead of adding one: one logger record, lasting 1060 - 1000 = 60. The module's own numbers
    // 17 and 18 appear in neither place.
    Arrive(Alarm(18, 1060, false));
    ASSERT_EQ(logger.GetRecordCount(), 1u);
    EXPECT_EQ(logger.Records()[0].GetIdentifier(), 1u);
    EXPECT_EQ(logger.Records()[0].GetDuration(), 60u);
    const std::vector<std::string> lines = FileLines(MainFile(kName));
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 can match only at the start of the line, so this is a test for a
    // prefix.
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
    // The module's number 1 is not kept: the file already holds records 0 to 9, so this one is
    // written as 10.
    Arrive(Alarm(1, 200, true));
    const std::vector<std::string> lines = FileLines(MainFile(kName));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[10].rfind("<TestLogEvent><identifier>10</identifier>", 0), 0u) << lines[10];
}

struct Restoration {
    const char* what;
    std::string main, backup;
    bool main_exists, backup_exists;
    // Whole records expected from the opening; the number of logger records is worked out from it.
    std::uint32_t replayed;
    std::string kept;       // in both files after the opening
    std::string set_aside;  // the main file's ".bad", if any
};

// A record's line with one field's text replaced.
std::string WithField(const std::string& line, const std::string& field, const std::string& text) {
    const std::size_t open = line.find("<" + field + ">") + field.size() + 2;
    return line.substr(0, open) + text + line.substr(line.find("</" + field + ">"));
}

TEST_F(TestLog, OpeningRestoresThePairFromTheFileWithMoreWholeRecords) {
    // Four whole records, then the first 30 characters of the fifth without a newline.
    const std::string torn = Lines(4) + Lines(5).substr(Lines(4).size(), 30);
    // Records 0 and 1, a line that is no record, then records 2 to 4. With that line taken out the
    // text equals Lines(5), which is what both files must then hold.
    const std::string foreign = Lines(2) + "hello\n" + Lines(5).substr(Lines(2).size());
    // The number of whole records decides, not which file is the main one: 2 in the main file
    // against 4 in the backup leaves 4 in both, and the foreign file wins with 5 against 1 in
    // spite of its damage.
    const std::vector<Restoration> cases = {
        {"main deleted", "", Lines(3), false, true, 3, Lines(3), ""},
        {"backup missing", Lines(3), "", true, false, 3, Lines(3), ""},
        {"main shorter", Lines(2), Lines(4), true, true, 4, Lines(4), ""},
        {"tie", Lines(3), Lines(3), true, true, 3, Lines(3), ""},
        {"torn last line", torn, torn, true, true, 4, Lines(4), ""},
        // Only the damaged line goes; the file as it was is kept aside.
        {"foreign line", foreign, Lines(1), true, true, 5, Lines(5), foreign},
        {"foreign line and a torn one", foreign + "<Test", Lines(1), true, true, 5, Lines(5), foreign + "<Test"},
    };
    for (const Restoration& restoration : cases) {
        SCOPED_TRACE(restoration.what);
        // Removes what the case before left, the file set aside included. Inside this loop the
        // name file is a path and hides the fixture's log file, which is meant again below.
        for (const fs::path& file : {MainFile(kName), BackupFile(kName), fs::path(MainFile(kName).string() + ".bad")})
            fs::remove(file);
        if (restoration.main_exists) WriteText(MainFile(kName), restoration.main);
        if (restoration.backup_exists) WriteText(BackupFile(kName), restoration.backup);
        // The log is opened again without CloseLog, so the logger is emptied by hand to make the
        // count below this case's alone.
        logger.Clear();
        processor->OpenLog(kTest);
        EXPECT_EQ(file->GetRecordCount(), restoration.replayed);
        // Each pair of records makes one alarm and an odd last one stays open: 3 records give 2, 4
        // give 2 and 5 give 3.
        EXPECT_EQ(logger.GetRecordCount(), (restoration.replayed + 1) / 2);
        EXPECT_EQ(ReadText(MainFile(kName)), restoration.kept);
        EXPECT_EQ(ReadText(BackupFile(kName)), restoration.kept);
        EXPECT_EQ(ReadText(MainFile(kName).string() + ".bad"), restoration.set_aside);
    }
    EXPECT_TRUE(Traced("holds 1 damaged lines, which are skipped"));
    // The record after a cut tail has a line of its own.
    Arrive(Alarm(1, 500, true));
    // The last case kept five records, so this is the sixth. Had the cut "<Test" stayed in the
    // file, the new record would have been joined to it and Read() would not count six.
    EXPECT_EQ(FileLines(MainFile(kName)).size(), 6u);
    EXPECT_EQ(DbTestLogFile::Read(MainFile(kName)).records.size(), 6u);
    // The opening may rewrite files but must leave no temporary one behind.
    for (const fs::path& folder : {MainFile(kName).parent_path()})
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// A line is a record only when it holds each field once, in its order, and
// each number reads whole in its field's range; any other line is skipped.
TEST_F(TestLog, ALineWithAFieldOutOfItsRangeOrOutOfItsPlaceIsDamaged) {
    const std::string good = Lines(1);
    // The line without its newline, so that a damaged copy can be built from it and ended by the
    // test.
    const std::string body = good.substr(0, good.size() - 1);
    // The numbers too large are one past their range: 4294967296 is 2^32 and 18446744073709551616
    // is 2^64. The largest 64-bit count, one less, is accepted at the end of the test.
    const std::pair<const char*, std::string> damaged[] = {
        {"a kind the log does not write", WithField(body, "type", "7")},
        {"time past 32 bits", WithField(body, "time", "4294967296")},
        {"a negative identifier", WithField(body, "identifier", "-1")},
        {"a word for a number", WithField(body, "duration", "abc")},
        {"an empty number", WithField(body, "state", "")},
        {"count past 64 bits", WithField(body, "count", "18446744073709551616")},
        {"a number with a tail", WithField(body, "time", "12x")},
        {"a rate that is no number", WithField(body, "rate", "fast")},
        {"a missing field", body.substr(0, body.find("<rate>")) + body.substr(body.find("<duration>"))},
        {"an extra field", WithField(body, "duration", "0</duration><duration>0")},
        {"an element in a field", WithField(body, "source", "<b>x</b>")},
        {"text between fields", WithField(body, "event", "AlarmLos</event>x<event>")},
    };
    for (const auto& [what, line] : damaged) {
        // The damaged line stands between records 1 and 2, so a count of 3 shows that reading went
        // on behind it. It ends in a newline, hence damaged and not torn.
        WriteText(MainFile(kName), Lines(2) + line + "\n" + Lines(3).substr(Lines(2).size()));
        const DbTestLogFile::Contents read = DbTestLogFile::Read(MainFile(kName));
        EXPECT_EQ(read.records.size(), 3u) << what << ": " << line;
        EXPECT_EQ(read.damaged_lines, 1u) << what;
        EXPECT_FALSE(read.torn) << what;
    }
    WriteText(MainFile(kName), WithField(body, "count", "18446744073709551615") + "\n" +
                                   WithField(body, "rate", "-INF") + "\n");
    EXPECT_EQ(DbTestLogFile::Read(MainFile(kName)).records.size(), 2u) << "the ends of the ranges";
}

// Two records of a kind that no correlation knows, an open and a closing
// one of the same event: the log still opens, replays what it can and
// takes the next record.
TEST_F(TestLog, AHostileRecordNeitherStopsTheOpeningNorSwitchesTheLogOff) {
    // RecordLine writes the unknown type 7 without complaint; it is the reading that refuses it,
    // which lets the test store such a record.
    const std::string open = DbTestLogFile::RecordLine(
        LogEventContainer(0, 10, 7, "/Pirrow/Layer", "AlarmLos", true, 0, 0, 0));
    const std::string closing = DbTestLogFile::RecordLine(
        LogEventContainer(1, 20, 7, "/Pirrow/Layer", "AlarmLos", false, 0, 0, 0));
    WriteText(MainFile(kName), open + closing);
    WriteText(BackupFile(kName), open + closing);
    EXPECT_NO_THROW(processor->OpenLog(kTest));
    EXPECT_TRUE(processor->IsActive());
    EXPECT_EQ(file->GetRecordCount(), 0u);
    Arrive(Alarm(1, 30, true));
    EXPECT_EQ(logger.GetRecordCount(), 1u);
    // From the module, such a record is not written at all.
    Arrive(LogEventContainer(2, 40, 7, "/Pirrow/Layer", "AlarmLos", false, 0, 0, 0));
    // The single line is the alarm of time 30: the two stored records did not survive the opening.
    EXPECT_EQ(FileLines(MainFile(kName)).size(), 1u);
    EXPECT_EQ(logger.GetRecordCount(), 1u);
    EXPECT_TRUE(Traced("a record of unknown type 7 is dropped"));
}

// A file longer than the bound is read up to it; neither it nor the other
// file is cut to what was read, so the records past it stay.
TEST_F(TestLog, AFileLongerThanTheBoundIsReadUpToItAndBothAreLeftWhole) {
    // Long lines, so that few are parsed.
    std::string lines;
    // 1500 lines of more than 4000 characters make over 6,000,000 bytes; the assertion below stops
    // the test if the bound is ever raised beyond that.
    const std::string source(4000, 's');
    for (std::uint32_t index = 0; index < 1500; ++index)
        lines += DbTestLogFile::RecordLine(LogEventContainer(index, index, LogEventContainer::ELogRecordTypeInstant,
                                                             source, "StartEvent", true, 0, 0, 0));
    ASSERT_GT(lines.size(), DbTestLogFile::kReadLimit);
    WriteText(MainFile(kName), lines);
    // A backup with fewer records would normally be rewritten from the main file, so its unchanged
    // text shows that the restoring was left out.
    WriteText(BackupFile(kName), Lines(3));
    processor->OpenLog(kTest);
    // The two limits show that reading stopped inside the file, but well into it, without tying
    // the test to the exact length of a line.
    EXPECT_LT(file->GetRecordCount(), 1500u);
    EXPECT_GT(file->GetRecordCount(), 1100u);
    EXPECT_EQ(fs::file_size(MainFile(kName)), lines.size());
    EXPECT_EQ(ReadText(BackupFile(kName)), Lines(3));
    EXPECT_TRUE(Traced("both files left as they are"));
}

// Neither reading nor appending waits on a FIFO at a log's path.
TEST_F(TestLog, AFifoAtTheMainPathIsNeitherReadNorWaitedFor) {
    fs::create_directories(MainFile(kName).parent_path());
    quor::win::testing::FifoInPlace fifo(MainFile(kName));
    WriteText(BackupFile(kName), Lines(2));
    processor->OpenLog(kTest);
    // Both records come from the backup, as nothing can be read from the main path. The next
    // record is then numbered 2 and reaches the backup even though the main file cannot take it.
    EXPECT_EQ(file->GetRecordCount(), 2u);
    Arrive(Alarm(1, 30, true));
    EXPECT_EQ(ReadText(BackupFile(kName)), Lines(2) + DbTestLogFile::RecordLine(Alarm(2, 30, true)));
    EXPECT_FALSE(fifo.WaitedOn()) << "the log waited for a writer";
}

TEST_F(TestLog, LongMarkupAndControlCharactersStayOneLineAndReadBack) {
    std::string source(512, 'x');
    // The replacement is four characters long, like the part it replaces, so the source keeps its
    // 512 characters as 128 repeats.
    for (std::size_t index = 0; index < source.size(); index += 4) source.replace(index, 4, "<&\">");
    std::string event(512, '\x01');
    processor->OpenLog(kTest);
    Arrive(LogEventContainer(1, 7, LogEventContainer::ELogRecordTypeAlarm, source, event, true, 0, 0, 0));
    const DbTestLogFile::Contents read = DbTestLogFile::Read(MainFile(kName));
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(read.records[0].GetSource(), source);
    // XML 1.0 cannot hold the character 0x01 even when escaped, so each one is stored as a
    // question mark, while the markup in the source comes back unchanged.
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
    // Number 5 sets the start without a report, 6 follows on, and 8 arrives where 7 is due.
    // Counting then goes on from 8, so 9 is expected next. The instant records carry 0 and are
    // left out, or the last one would be reported too.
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
    // Differs from the start event only in the case of its first letter, so it keeps its own
    // source. The real one gets the test's path without the closing slash.
    LogEventContainer other(0, 1, LogEventContainer::ELogRecordTypeInstant, "/own", "startEvent", true, 0, 0, 0);
    processor->WriteLogEvent(start);
    processor->WriteLogEvent(other);
    EXPECT_EQ(logger.Records()[0].GetSource(), "/Pirrow/Test[@id='1']");
    EXPECT_EQ(logger.Records()[1].GetSource(), "/own");
    EXPECT_EQ(ProcessorLogEvent::FileNameOf("/Pirrow/Test[@id='1']"), "PirrowTestid1");
    // A path of punctuation alone leaves an empty name.
    EXPECT_EQ(ProcessorLogEvent::FileNameOf("/[@'']/"), "");
}

TEST_F(TestLog, AFullLogWritesNothingMore) {
    processor->OpenLog(kTest);
    Arrive(Alarm(1, 1, true));
    // The alarm is set by hand, which spares filling the logger. The closing record that follows
    // is neither written nor paired, so the first alarm stays open.
    logger.LogFullAlarm().GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 0);
    Arrive(Alarm(2, 5, false));
    EXPECT_EQ(FileLines(MainFile(kName)).size(), 1u);
    EXPECT_TRUE(logger.Records()[0].GetState());
}

// A disk that fills in the middle of a record: the part that went in is
// cut again, each file says once why it takes no more, and the test goes
// on with its records in the logger.
TEST_F(TestLog, AFileThatCannotTakeARecordIsSaidWithItsCauseAndEndsWhole) {
    processor->OpenLog(kTest);
    Arrive(Alarm(1, 1, true));
    const std::string first = ReadText(MainFile(kName));
    {
        // Leaves room for 40 bytes of the second record, so that its write fails partway and there
        // is something to cut. The limit ends with this block.
        quor::win::testing::FileSizeLimit full(first.size() + 40);
        Arrive(Alarm(2, 2, true, "AlarmLof"));
        Arrive(Alarm(3, 3, true, "AlarmAis"));
    }
    for (const fs::path& path : {MainFile(kName), BackupFile(kName)}) {
        EXPECT_EQ(ReadText(path), first) << path;
        EXPECT_TRUE(Traced("cannot write " + path.string() + ": There is not enough space on the disk.")) << path;
    }
    // Each alarm has its own event name, so none ends another and all three stay in the logger.
    EXPECT_EQ(logger.GetRecordCount(), 3u);
    // There is room on the disk again, yet the failed file must not resume by itself.
    Arrive(Alarm(4, 4, true, "AlarmRdi"));
    EXPECT_EQ(ReadText(MainFile(kName)), first) << "the file takes nothing more until the log is cleared";
}

}  // namespace
