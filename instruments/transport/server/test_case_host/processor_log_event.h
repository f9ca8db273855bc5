#pragma once
// Carries each log record from its arrival to the log file: checks the
// module's sequence numbers, gives start and stop events the test's name
// as their source, and writes the record unless the log is full.
#include <cstdint>
#include <string>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/application/apf_processor.h"

class DbTestLogEvent;
class DbTestLogFile;
class DbTestLogger;
class LogEventContainer;

class ProcessorLogEvent : public ApfProcessor, public DbOwner {
public:
    // Observes the module's record (type 4) and owns the log file.
    ProcessorLogEvent(DbTestLogEvent& log_event, DbTestLogFile& log_file, DbTestLogger& logger);
    ~ProcessorLogEvent() override;

    // The module's record, once its number is checked.
    void Update(Subject* subject, Argument* argument) override;
    // A record the host made, or one that passed the check.
    void WriteLogEvent(LogEventContainer& record);
    // The test is mounted at `test_name`: its files are opened and
    // replayed, then records are taken.
    void OpenLog(const std::string& test_name);
    // No more records are taken; both files go and the logger is cleared.
    void CloseLog();

    // What the file names carry after the test's name: the module's place,
    // so that two instruments in one machine keep their logs apart.
    void SetFileSuffix(std::string suffix) { file_suffix_ = std::move(suffix); }
    // The letters and digits of the test's name.
    static std::string FileNameOf(const std::string& test_name);

    const std::string& GetTestName() const { return test_name_; }
    std::uint32_t GetExpected() const { return expected_; }

private:
    DbTestLogEvent& log_event_;
    DbTestLogFile& log_file_;
    DbTestLogger& logger_;
    std::string test_name_ = "test";
    std::string file_suffix_;
    std::uint32_t expected_ = 0;  // 0: not synchronised since the opening
};
