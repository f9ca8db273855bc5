/*
 * Keeps a simulated module's test state and turns changes of it into bytes on the peer link. Field
 * tables fix the layout of the records, and RecordBody encodes and decodes by walking them.
 * Messages from the peer reach Core::OnMessage, which updates the statistics; Core::Changed then
 * replaces the stored answer and sends the report at once, queues it for the reporter thread, or
 * drops it. Log, summary and temperature updates go straight to the peer, past the delay and the
 * report count.
 */
#include "outside/module_peer/test_case_module.h"

#include <deque>

#include "outside/module_peer/link_codes.h"
#include "outside/module_peer/module_peer.h"

namespace {

using Kind = RecordBody::Kind;

// The order here is the byte order of the body: 6 bytes of LOC alarm, then 8 of ElapsedTime and so
// on, 27 in all. Moving or inserting a row shifts what the host reads after it.
constexpr RecordBody::Field kStatisticFields[] = {
    {"AlarmLoc.History", Kind::Byte}, {"AlarmLoc.Current", Kind::Byte}, {"AlarmLoc.Seconds", Kind::Word},
    {"ElapsedTime", Kind::Long},      {"IsMounted", Kind::Byte},        {"IsRunning", Kind::Byte},
    {"StartTime", Kind::Long},        {"SummaryAlarm", Kind::Byte},     {"SummaryAlarmHistory", Kind::Byte},
    {"ValidityFlag", Kind::Byte},
};

constexpr RecordBody::Field kConfigurationFields[] = {
    {"ClockMode", Kind::Byte},         {"Mount", Kind::Word},    {"RestoreFlag", Kind::Byte},
    {"RestoredStartTime", Kind::Long}, {"TestDescription", Kind::Text}, {"TestMode", Kind::Byte},
    {"TestName", Kind::Text},          {"Unmount", Kind::Word},
};

// Unlike the configuration's, these members aren't in name order; Encode follows the table, so the
// rows must not be sorted.
constexpr RecordBody::Field kLogEventFields[] = {
    {"Identifier", Kind::Word}, {"Time", Kind::Word},  {"Type", Kind::Word},
    {"Source", Kind::Text},     {"Event", Kind::Text}, {"State", Kind::Word},
    {"Count", Kind::Long},      {"Rate", Kind::Real},  {"Duration", Kind::Word},
};

constexpr RecordBody::Field kFaultMonitoringFields[] = {
    {"High Temperature Alarm.History", Kind::Byte},
    {"High Temperature Alarm.Current", Kind::Byte},
    {"High Temperature Alarm.Seconds", Kind::Word},
    {"SummaryAlarm", Kind::Byte},
    {"SummaryAlarmHistory", Kind::Byte},
    {"ValidityFlag", Kind::Byte},
};

// The summary's layers by name and EAlarmSummaryLayer; its members go in
// name order, a layer as its identifier, states and use, an alarm as its
// states and seconds.
constexpr std::pair<const char*, std::int32_t> kSummaryLayers[] = {
    {"PhysicalLos", 1}, {"Frequency", 2}, {"PatternBer", 3}, {"PatternLss", 4}, {"SectionRs", 5},
    {"LineMs", 6},      {"Hop", 7},       {"Lop", 8},        {"Vcat", 10},      {"Gfp", 11},
    {"Ds1", 13},        {"Ds3", 14},      {"E1", 15},        {"E2", 16},        {"E3", 17},
    {"E4", 18},         {"LinkLoss", 22}, {"PhysicalErrors", 23},
};
constexpr const char* kSummaryAlarms[] = {"GlobalAlarm", "SdtAlarm", "LogFullAlarm", "AlarmLoc"};
constexpr const char* kStatisticFlags[] = {"SummaryAlarm", "SummaryAlarmHistory", "ValidityFlag"};

const char* SummaryLayerName(std::int32_t layer) {
    for (const auto& [name, id] : kSummaryLayers)
        if (id == layer) return name;
    return nullptr;
}

constexpr std::size_t Width(Kind kind) {
    return kind == Kind::Byte ? 1 : kind == Kind::Half ? 2 : kind == Kind::Word ? 4 : 8;
}

using peer_link::kAlarmAbsent;
using peer_link::kAlarmPresent;
using peer_link::kStartEvent;
using peer_link::kStopEvent;

}  // namespace

std::int64_t RecordBody::Number(const std::string& field) const {
    const auto found = numbers_.find(field);
    return found == numbers_.end() ? 0 : found->second;
}

std::string RecordBody::Text(const std::string& field) const {
    const auto found = texts_.find(field);
    return found == texts_.end() ? std::string() : found->second;
}

// Walks the layout rather than the maps, so an unset field still takes its place as zeros or a
// lone NUL, and a value under a name outside the layout is left out.
std::vector<std::uint8_t> RecordBody::Encode() const {
    std::vector<std::uint8_t> bytes;
    for (const Field& field : fields_) {
        if (field.kind == Kind::Text) {
            const std::string text = Text(field.name);
            // find gives npos when there is no NUL, and min then takes the whole text. A text with
            // a NUL inside is cut there, since Decode would take it as the end and read the rest
            // as the next field.
            bytes.insert(bytes.end(), text.begin(), text.begin() + std::min(text.size(), text.find('\0')));
            bytes.push_back(0);
            continue;
        }
        // The cast keeps the bits of a negative number, and only the field's low bytes go out,
        // highest first: 258 in a Word becomes 00 00 01 02, and -1 becomes FF FF FF FF.
        const auto value = static_cast<std::uint64_t>(Number(field.name));
        for (std::size_t byte = Width(field.kind); byte-- > 0;) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * byte)));
    }
    return bytes;
}

bool RecordBody::Decode(const std::vector<std::uint8_t>& bytes) {
    RecordBody read(fields_);
    std::size_t at = 0;
    for (const Field& field : fields_) {
        if (field.kind == Kind::Text) {
            std::size_t end = at;
            while (end < bytes.size() && bytes[end] != 0) ++end;
            // Reaching the end means the text had no NUL. Otherwise end + 1 is at most the size,
            // which keeps the subtraction in the number branch from wrapping.
            if (end == bytes.size()) return false;
            read.SetText(field.name, std::string(bytes.begin() + at, bytes.begin() + end));
            at = end + 1;
            continue;
        }
        const std::size_t width = Width(field.kind);
        if (bytes.size() - at < width) return false;
        std::uint64_t value = 0;
        for (std::size_t byte = 0; byte < width; ++byte) value = value << 8 | bytes[at++];
        // A 64-bit field keeps its sign; the narrower ones are unsigned.
        read.SetNumber(field.name, static_cast<std::int64_t>(value));
    }
    if (at != bytes.size()) return false;
    *this = std::move(read);
    return true;
}

const std::string TestCaseModule::kStatisticKey = "TestCaseHandler\xA7Statistic";
const std::string TestCaseModule::kConfigurationKey = "TestCaseHandler\xA7" "Configuration";
const std::string TestCaseModule::kInjectionKey = "TestCaseHandler\xA7Injection";

const std::string TestCaseModule::kLogEventKey = "TestCaseHandler\xA7LogEvent";
const std::string TestCaseModule::kFaultMonitoringKey = "FaultMonitoring\xA7Statistic";

std::span<const RecordBody::Field> TestCaseModule::StatisticFields() { return kStatisticFields; }
std::span<const RecordBody::Field> TestCaseModule::ConfigurationFields() { return kConfigurationFields; }
std::span<const RecordBody::Field> TestCaseModule::LogEventFields() { return kLogEventFields; }
std::span<const RecordBody::Field> TestCaseModule::FaultMonitoringFields() { return kFaultMonitoringFields; }

const std::string TestCaseModule::kAlarmSummaryKey = "TestCaseHandler\xA7" "AlarmSummary";

// Builds the layout once, on the first call. The map sorts the members by name while each keeps
// its parts in the order given, so the body opens with AlarmLoc.History, Current and Seconds,
// followed by Ds1.LayerId. With 18 layers of 4 bytes, 4 alarms of 6 and 3 flags it comes to 99
// bytes.
std::span<const RecordBody::Field> TestCaseModule::AlarmSummaryFields() {
    struct Table {
        std::vector<std::string> names;
        std::vector<RecordBody::Field> fields;
    };
    static const Table table = [] {
        std::map<std::string, std::vector<std::pair<const char*, Kind>>> members;
        for (const auto& layer : kSummaryLayers)
            members[layer.first] = {{"LayerId", Kind::Byte}, {"Current", Kind::Byte}, {"History", Kind::Byte},
                                    {"IsUsed", Kind::Byte}};
        for (const char* alarm : kSummaryAlarms)
            members[alarm] = {{"History", Kind::Byte}, {"Current", Kind::Byte}, {"Seconds", Kind::Word}};
        for (const char* flag : kStatisticFlags) members[flag] = {{nullptr, Kind::Byte}};
        Table made;
        for (const auto& [member, parts] : members)
            for (const auto& [part, kind] : parts) made.names.push_back(part ? member + "." + part : member);
        // Field holds a bare pointer into names, so the pointers are taken only once names is
        // complete: another push_back could move the strings and leave earlier pointers dangling.
        // Both loops walk the same map, which keeps next in step.
        std::size_t next = 0;
        for (const auto& [member, parts] : members)
            for (const auto& part : parts) made.fields.push_back({made.names[next++].c_str(), part.second});
        return made;
    }();
    return table.fields;
}

// The steps follow each other after 20 ms, 140 ms for the seven, while the last number of each
// record places it in test time: LOS from second 1 to 61, AIS from 11 to 16. The counter goes from
// 100 to 150 between seconds 20 and 30.
std::vector<ModuleScriptStep> TestCaseModule::RunScript() {
    using std::chrono::milliseconds;
    const std::string layer = "/Pirrow/Test[@id='1']/Stm16";
    return {
        {milliseconds(20), {ModuleLogRecord::Alarm, layer, "AlarmLos", true, 0, 0, 1}},
        {milliseconds(20), {ModuleLogRecord::Alarm, layer, "AlarmAis", true, 0, 0, 11}},
        {milliseconds(20), {ModuleLogRecord::Alarm, layer, "AlarmAis", false, 0, 0, 16}},
        {milliseconds(20), {ModuleLogRecord::Counter, layer, "BitErrors", true, 100, 0.001, 20}},
        {milliseconds(20), {ModuleLogRecord::Counter, layer, "BitErrors", false, 150, 0.001, 30}},
        {milliseconds(20), {ModuleLogRecord::Instant, layer, "Pointer <adjustment> & \"justification\"", false, 0, 0, 40}},
        {milliseconds(20), {ModuleLogRecord::Alarm, layer, "AlarmLos", false, 0, 0, 61}},
    };
}

// The module's state, shared with the peer's reaction, which may still run
// while the module goes.
struct TestCaseModule::Core {
    explicit Core(ModulePeer& on) : peer(on), statistics(kStatisticFields) {
        statistics.SetNumber("AlarmLoc.History", kAlarmAbsent);
        for (const auto& [name, id] : kSummaryLayers) summary.SetNumber(std::string(name) + ".LayerId", id);
        // A reset alarm has no history yet; "LogFullAlarm" is Absent, so
        // that the host merges its own into it.
        for (const char* alarm : kSummaryAlarms) summary.SetNumber(std::string(alarm) + ".History", kAlarmAbsent);
        summary.SetNumber("LogFullAlarm.Current", kAlarmAbsent);
    }
    // The caller holds the mutex. Unlike Changed, this ignores the delay and NeverReport, and
    // Reports doesn't count it.
    void ReportSummary() {
        const std::vector<std::uint8_t> body = summary.Encode();
        peer.SetBody(kAlarmSummaryKey, body);
        peer.Send(ModulePeer::Update, kAlarmSummaryKey, body);
    }

    void OnMessage(const ModulePeer::Message& message) {
        std::lock_guard<std::mutex> hold(mutex);
        if (stopping) return;
        if (message.operation == ModulePeer::Update && message.key == kConfigurationKey) OnConfiguration(message.body);
        if (message.operation == ModulePeer::Event && message.key == kInjectionKey && !message.body.empty())
            OnEvent(message.body[0]);
    }
    // A counter that differs from the last one seen is a request, whichever
    // way it went (the host puts both back unsent once cleared); a clear
    // wins over a mount in the same body. The first body a module sees
    // after its start clears nothing: a host that restored its test after a
    // power cut sends both counters as they were saved.
    void OnConfiguration(const std::vector<std::uint8_t>& body) {
        RecordBody configuration(kConfigurationFields);
        // A body that can't be decoded leaves the seen counters as they were, so the next good one
        // is still compared with the last good one.
        if (!configuration.Decode(body)) return;
        const std::int64_t mount = configuration.Number("Mount");
        const std::int64_t unmount = configuration.Number("Unmount");
        // Say the first body has Mount 3 and Unmount 2: configured is still false, so only the
        // mount counts and IsMounted becomes 1. A later body with 3 and 3 clears both flags, and
        // the same body again changes nothing and sends no report.
        const bool clear = configured && unmount != unmount_seen;
        const bool mount_request = mount != mount_seen;
        configured = true;
        mount_seen = mount;
        unmount_seen = unmount;
        if (clear) {
            statistics.SetNumber("IsMounted", 0);
            statistics.SetNumber("IsRunning", 0);
        } else if (mount_request) {
            statistics.SetNumber("IsMounted", 1);
        }
        if (clear || mount_request) Changed();
    }
    // A stop leaves StartTime as it was, so log records sent afterwards still count from the last
    // start.
    void OnEvent(std::uint8_t code) {
        if (code != kStartEvent && code != kStopEvent) return;
        statistics.SetNumber("IsRunning", code == kStartEvent);
        if (code == kStartEvent) {
            statistics.SetNumber("StartTime", time ? *time : Now());
            statistics.SetNumber("ElapsedTime", 0);
        }
        Changed();
    }
    static std::int64_t Now() {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // The answers to 201 and event 3 give the change at once; the report
    // follows after the delay, or never.
    void Changed() {
        // The body is a copy taken now, so a delayed report tells the state at its own change,
        // even if other changes follow before it is sent.
        const std::vector<std::uint8_t> body = statistics.Encode();
        peer.SetBody(kStatisticKey, body);
        if (never) return;
        if (delay.count() == 0) return Report(body);
        due.push_back({std::chrono::steady_clock::now() + delay, body});
        wake.notify_all();
    }
    void Report(const std::vector<std::uint8_t>& body) {
        peer.Send(ModulePeer::Update, kStatisticKey, body);
        ++reports;
    }
    // Both waits give up the mutex, so the setters and the reaction go on while a report is
    // pending. A notify before the deadline brings the loop round to look at stopping and the
    // queue again.
    void RunReporter() {
        std::unique_lock<std::mutex> hold(mutex);
        while (!stopping) {
            // The timed wait keeps a reference to the front entry's deadline while the mutex is
            // free. That holds because push_back on a deque doesn't move its elements and only
            // this thread removes them.
            if (due.empty()) {
                wake.wait(hold);
            } else if (wake.wait_until(hold, due.front().first) == std::cv_status::timeout) {
                Report(due.front().second);
                due.pop_front();
            }
        }
    }

    ModulePeer& peer;
    mutable std::mutex mutex;
    std::condition_variable wake;
    RecordBody statistics;
    std::int64_t mount_seen = 0;
    std::int64_t unmount_seen = 0;
    bool configured = false;
    std::optional<std::int64_t> time;
    std::chrono::milliseconds delay{0};
    bool never = false;
    bool stopping = false;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::vector<std::uint8_t>>> due;
    std::size_t reports = 0;
    std::uint32_t sequence = 0;
    RecordBody fault_monitoring{kFaultMonitoringFields};
    RecordBody summary{AlarmSummaryFields()};
    std::thread reporter;
};

TestCaseModule::TestCaseModule(ModulePeer& peer) : core_(std::make_shared<Core>(peer)) {
    peer.SetBody(kStatisticKey, core_->statistics.Encode());
    peer.SetBody(kAlarmSummaryKey, core_->summary.Encode());
    // A raw pointer is enough here, as the destructor joins this thread before it lets go of
    // core_. The reaction can outlast the module and so holds its own share of Core.
    core_->reporter = std::thread([core = core_.get()] { core->RunReporter(); });
    peer.SetReaction([core = core_](const ModulePeer::Message& message) { core->OnMessage(message); });
}

TestCaseModule::~TestCaseModule() {
    core_->peer.SetReaction(nullptr);
    {
        // The lock ends with this block: the reporter needs the mutex to return from its wait, so
        // joining with it held would hang.
        std::lock_guard<std::mutex> hold(core_->mutex);
        core_->stopping = true;
        core_->wake.notify_all();
    }
    core_->reporter.join();
}

void TestCaseModule::SetTime(std::int64_t seconds) {
    std::lock_guard<std::mutex> hold(core_->mutex);
    core_->time = seconds;
}

void TestCaseModule::SetReportDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> hold(core_->mutex);
    core_->delay = delay;
}

void TestCaseModule::NeverReport(bool never) {
    std::lock_guard<std::mutex> hold(core_->mutex);
    core_->never = never;
}

void TestCaseModule::SetLocAlarm(std::uint32_t history, std::uint32_t current, std::uint32_t seconds) {
    std::lock_guard<std::mutex> hold(core_->mutex);
    core_->statistics.SetNumber("AlarmLoc.History", history);
    core_->statistics.SetNumber("AlarmLoc.Current", current);
    core_->statistics.SetNumber("AlarmLoc.Seconds", seconds);
    core_->Changed();
}

void TestCaseModule::SendLogEvent(const ModuleLogRecord& record) {
    RecordBody body(kLogEventFields);
    {
        std::lock_guard<std::mutex> hold(core_->mutex);
        const std::int64_t start = core_->statistics.Number("StartTime");
        // Takes the test's StartTime, else the time set, else the system clock. With a StartTime
        // of 1000, a record at 16 is stamped 1016.
        const std::int64_t base = start ? start : core_->time ? *core_->time : Core::Now();
        body.SetNumber("Identifier", core_->sequence++);
        body.SetNumber("Time", static_cast<std::uint32_t>(base + record.at));
    }
    body.SetNumber("Type", record.type);
    body.SetText("Source", record.source);
    body.SetText("Event", record.event);
    body.SetNumber("State", record.state ? kAlarmPresent : kAlarmAbsent);
    body.SetNumber("Count", static_cast<std::int64_t>(record.count));
    body.SetReal("Rate", record.rate);
    core_->peer.Send(ModulePeer::Update, kLogEventKey, body.Encode());
}

// With 5 as the next number, skipping 3 makes 8 the next one sent, and the host sees 5, 6 and 7
// missing.
void TestCaseModule::SkipSequence(std::uint32_t count) {
    std::lock_guard<std::mutex> hold(core_->mutex);
    core_->sequence += count;
}

std::uint32_t TestCaseModule::NextSequence() const {
    std::lock_guard<std::mutex> hold(core_->mutex);
    return core_->sequence;
}

// Each wait is counted from the moment the previous record went out, so lateness adds up over the
// script. The record's at only goes into its time stamp and doesn't affect the pace. A null stop
// plays to the end.
std::size_t TestCaseModule::Play(std::span<const ModuleScriptStep> steps, const std::atomic<bool>* stop) {
    const auto stopped = [stop] { return stop && stop->load(); };
    std::size_t sent = 0;
    for (const ModuleScriptStep& step : steps) {
        const auto due = std::chrono::steady_clock::now() + step.after;
        // In slices, so that a stop is heard within a few milliseconds.
        while (!stopped() && std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                due - std::chrono::steady_clock::now(), std::chrono::milliseconds(5)));
        if (stopped()) break;
        SendLogEvent(step.record);
        ++sent;
    }
    return sent;
}

void TestCaseModule::SetHighTemperature(std::uint32_t history, std::uint32_t current, std::uint32_t seconds) {
    std::vector<std::uint8_t> body;
    {
        std::lock_guard<std::mutex> hold(core_->mutex);
        RecordBody& alarm = core_->fault_monitoring;
        alarm.SetNumber("High Temperature Alarm.History", history);
        alarm.SetNumber("High Temperature Alarm.Current", current);
        alarm.SetNumber("High Temperature Alarm.Seconds", seconds);
        body = alarm.Encode();
    }
    core_->peer.SetBody(kFaultMonitoringKey, body);
    core_->peer.Send(ModulePeer::Update, kFaultMonitoringKey, body);
}

void TestCaseModule::SetSummaryLayer(std::int32_t layer, bool used, std::uint32_t current, std::uint32_t history) {
    const char* name = SummaryLayerName(layer);
    if (!name) return;
    std::lock_guard<std::mutex> hold(core_->mutex);
    core_->summary.SetNumber(std::string(name) + ".IsUsed", used);
    core_->summary.SetNumber(std::string(name) + ".Current", current);
    core_->summary.SetNumber(std::string(name) + ".History", history);
    core_->ReportSummary();
}

// The name goes straight into the field names, so it must be one of kSummaryAlarms: Encode passes
// over any other, and the summary would go out unchanged.
void TestCaseModule::SetSummaryAlarm(const std::string& alarm, std::uint32_t history, std::uint32_t current,
                                     std::uint32_t seconds) {
    std::lock_guard<std::mutex> hold(core_->mutex);
    core_->summary.SetNumber(alarm + ".History", history);
    core_->summary.SetNumber(alarm + ".Current", current);
    core_->summary.SetNumber(alarm + ".Seconds", seconds);
    core_->ReportSummary();
}

RecordBody TestCaseModule::AlarmSummary() const {
    std::lock_guard<std::mutex> hold(core_->mutex);
    return core_->summary;
}

RecordBody TestCaseModule::Statistics() const {
    std::lock_guard<std::mutex> hold(core_->mutex);
    return core_->statistics;
}

std::size_t TestCaseModule::Reports() const {
    std::lock_guard<std::mutex> hold(core_->mutex);
    return core_->reports;
}
