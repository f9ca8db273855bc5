#pragma once
// The module's test case on the module peer: it follows the host's test
// configuration and start and stop requests and reports its test
// statistics, as a module's test case handler does.
//
//   ModulePeer peer;
//   TestCaseModule module(peer);       // answers 201 and event 3 of the statistics
//   ... a changed Mount counter in "TestCaseHandler§Configuration" -> IsMounted
//   ... a changed Unmount counter                                 -> neither mounted nor running
//   ... event 110 of "TestCaseHandler§Injection" -> IsRunning, StartTime its clock, ElapsedTime 0
//   ... event 111                                  -> not running
// The answers to 201 and event 3 give each change at once; the change is
// reported as a 200 of the statistics at once, after the report delay, or
// never.
//
// It also writes the test's log as a module does: each record an update of
// "TestCaseHandler§LogEvent" with the module's own sequence number (gaps on
// demand) and a time of its clock, its alarm summary
// ("TestCaseHandler§AlarmSummary": the layers it uses with their states and
// the four test-wide alarms, "LogFullAlarm" Absent for the host to merge its
// own into), and the high temperature alarm of "FaultMonitoring§Statistic". A script of records plays them in turn, each
// after its delay, at times counted from the test's start.
//
// The bodies are written and read from the records' members in their name
// order (the order of the database's member maps), without the host's
// classes: numbers big-endian, texts NUL-terminated, no names.
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

class ModulePeer;

// One record's body as the link carries it.
class RecordBody {
public:
    // Byte: bool or unsigned char; Half: 16-bit; Word: 32-bit; Long:
    // 64-bit; Real: a double's 64 bits; Text: a C string.
    enum class Kind { Byte, Word, Long, Text, Real, Half };
    // A member, or a field of a member's container ("AlarmLoc.Current").
    struct Field {
        const char* name;
        Kind kind;
    };

    explicit RecordBody(std::span<const Field> fields) : fields_(fields) {}

    // Zero or empty until set.
    std::int64_t Number(const std::string& field) const;
    void SetNumber(const std::string& field, std::int64_t value) { numbers_[field] = value; }
    // A Real field's value, its bits kept as the number.
    double Real(const std::string& field) const { return std::bit_cast<double>(Number(field)); }
    void SetReal(const std::string& field, double value) { SetNumber(field, std::bit_cast<std::int64_t>(value)); }
    std::string Text(const std::string& field) const;
    void SetText(const std::string& field, const std::string& value) { texts_[field] = value; }

    std::vector<std::uint8_t> Encode() const;
    // False, and nothing kept, when the bytes are short, long or a text has no NUL.
    bool Decode(const std::vector<std::uint8_t>& bytes);

private:
    std::span<const Field> fields_;
    std::map<std::string, std::int64_t> numbers_;
    std::map<std::string, std::string> texts_;
};

// One record of the module's log; its time is `at` seconds after the start.
struct ModuleLogRecord {
    enum : std::uint32_t { Counter = 0, Alarm = 1, Instant = 2 };
    std::uint32_t type = Alarm;
    std::string source;
    std::string event;
    bool state = false;
    std::uint64_t count = 0;
    double rate = 0;
    std::uint32_t at = 0;
};

// A record sent `after` the one before it.
struct ModuleScriptStep {
    std::chrono::milliseconds after{0};
    ModuleLogRecord record;
};

class TestCaseModule {
public:
    static const std::string kStatisticKey;
    static const std::string kConfigurationKey;
    static const std::string kInjectionKey;
    static const std::string kLogEventKey;
    static const std::string kFaultMonitoringKey;
    static const std::string kAlarmSummaryKey;
    // The records' fields in the order the link carries them.
    static std::span<const RecordBody::Field> StatisticFields();
    static std::span<const RecordBody::Field> ConfigurationFields();
    static std::span<const RecordBody::Field> LogEventFields();
    static std::span<const RecordBody::Field> FaultMonitoringFields();
    static std::span<const RecordBody::Field> AlarmSummaryFields();
    // The run's script: LOS raised for 60 s, AIS within it for 5 s, 50 bit
    // errors in 10 s and an event full of markup.
    static std::vector<ModuleScriptStep> RunScript();

    // Takes the peer's reaction and its statistics body for as long as it lives.
    explicit TestCaseModule(ModulePeer& peer);
    ~TestCaseModule();
    TestCaseModule(const TestCaseModule&) = delete;
    TestCaseModule& operator=(const TestCaseModule&) = delete;

    // The time a start takes as its StartTime, in seconds since 1970; the
    // system clock until set.
    void SetTime(std::int64_t seconds);
    void SetReportDelay(std::chrono::milliseconds delay);
    void NeverReport(bool never);
    // The LOC alarm (EAlarmState values and its seconds), reported.
    void SetLocAlarm(std::uint32_t history, std::uint32_t current, std::uint32_t seconds);

    // Sends one log record with the next sequence number; its time counts
    // from the test's StartTime (the module's clock when not started).
    void SendLogEvent(const ModuleLogRecord& record);
    // The next `count` sequence numbers are never sent.
    void SkipSequence(std::uint32_t count);
    std::uint32_t NextSequence() const;
    // Plays the steps in turn until the end or until `stop` is set; the
    // number of records sent.
    std::size_t Play(std::span<const ModuleScriptStep> steps, const std::atomic<bool>* stop = nullptr);
    // The high temperature alarm (EAlarmState values and its seconds), reported.
    void SetHighTemperature(std::uint32_t history, std::uint32_t current, std::uint32_t seconds);

    // One layer of the summary (an EAlarmSummaryLayer with a record), reported.
    void SetSummaryLayer(std::int32_t layer, bool used, std::uint32_t current, std::uint32_t history);
    // One of "GlobalAlarm", "SdtAlarm", "LogFullAlarm", "AlarmLoc", reported.
    void SetSummaryAlarm(const std::string& alarm, std::uint32_t history, std::uint32_t current,
                         std::uint32_t seconds);
    RecordBody AlarmSummary() const;

    // The statistics as the module holds them now.
    RecordBody Statistics() const;
    // The number of reports sent so far.
    std::size_t Reports() const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
};
