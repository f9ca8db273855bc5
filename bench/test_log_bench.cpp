// The test log beside plain work on the same bytes, measured in the same run.
//
// Append: records per second through ProcessorLogEvent::WriteLogEvent (the
// record's text, its append to both files, the correlation and the posted
// notification), every other record ending the one before it; beside it
// fwrite + fflush of the same lines to two files in the same folder, and,
// for information, the same with fdatasync after each line.
// Aim: "x_plain" within 2.
//
// Range: DbTestLogger::GetRecordsInRange(0, 4999) and ITestLogger::
// GetRecordsInRange(1, 5000) over a 5000-record log, beside copying the
// same records from a vector; the COM list also per record.
// Aim: the logger's "x_copy" within 2.
//
// Replay: a 5000-record file parsed and correlated into a logger, as the
// viewer and a mount replay it, beside pugixml parsing the same bytes.
// Aim: "x_pugixml" within 3.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/fresh_root.h"
#include "instruments/transport/test_case/db_test_log_file.h"
#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/server/test_case_host/com_test_logger.h"
#include "instruments/transport/server/test_case_host/processor_log_event.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "instruments/transport/server/event_log/event_log_view.h"
#include "platform/win/machine_root.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kRecords = 4998;  // below the full log, whose records are dropped
constexpr char kTest[] = "/Pirrow/Test[@id='1']/";

// Raised, then ended by the next, each pair a second apart.
LogEventContainer Record(std::uint32_t index) {
    return LogEventContainer(index, 1'000'000 + index / 2, LogEventContainer::ELogRecordTypeAlarm,
                             "/Pirrow/Test[@id='1']/Stm16", "AlarmLos", index % 2 == 0, 0, 0, 0);
}

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// The handler of a test whose log is open, over the recording platform.
struct OpenTest {
    OpenTest() {
        fs::create_directories(*quor::win::map_path("C:\\temp"));
        application.Start();
        DbAccessKey key(&application.manager);
        application.handler->OpenLog(kTest);
    }
    ~OpenTest() {
        DbAccessKey key(&application.manager);
        application.handler->CloseLog();
    }
    ProcessorLogEvent& Processor() { return *application.handler->GetLogEventProcessor(); }
    DbTestLogger& Logger() { return *application.handler->GetLogger(); }
    DbTestLogFile& File() { return *application.handler->GetLogFile(); }
    void Reopen() {
        DbAccessKey key(&application.manager);
        application.handler->CloseLog();
        application.handler->OpenLog(kTest);
    }

    host_testing::HostApplication application{false};
};

// Two files in the log's folder, each line written and flushed.
double PlainWrites(const fs::path& folder, const std::vector<std::string>& lines, bool sync) {
    const fs::path first = folder / "plain-main.log";
    const fs::path second = folder / "plain-backup.log";
    std::FILE* files[2] = {std::fopen(first.c_str(), "ab"), std::fopen(second.c_str(), "ab")};
    const auto start = Clock::now();
    for (const std::string& line : lines)
        for (std::FILE* file : files) {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
            if (sync) ::fdatasync(::fileno(file));
        }
    const double took = Seconds(Clock::now() - start);
    for (std::FILE* file : files) std::fclose(file);
    fs::remove(first);
    fs::remove(second);
    return took;
}

void BM_Append(benchmark::State& state) {
    OpenTest test;
    std::vector<std::string> lines;
    for (std::uint32_t index = 0; index < kRecords; ++index) lines.push_back(DbTestLogFile::RecordLine(Record(index)));
    const fs::path folder = fs::path(*quor::win::map_path(test.File().GetMainPath())).parent_path();
    double logged = 0, plain = 0, synced = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (std::uint32_t index = 0; index < kRecords; ++index) {
            LogEventContainer record = Record(index);
            DbAccessKey key(&test.application.manager);
            test.Processor().WriteLogEvent(record);
        }
        logged += Seconds(Clock::now() - start);
        plain += PlainWrites(folder, lines, false);
        test.Reopen();
    }
    synced = PlainWrites(folder, std::vector<std::string>(lines.begin(), lines.begin() + 200), true) / 200 * kRecords;
    const double rounds = static_cast<double>(state.iterations());
    state.counters["records_per_s"] = kRecords * rounds / logged;
    state.counters["plain_per_s"] = kRecords * rounds / plain;
    state.counters["fdatasync_per_s"] = kRecords / synced;
    state.counters["x_plain"] = logged / plain;
}
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A full log of 5000 records.
struct FullLog : OpenTest {
    FullLog() {
        DbAccessKey key(&application.manager);
        for (std::uint32_t index = 0; index < 5000; ++index) Logger().AddRecord(Record(index));
        copy.assign(Logger().Records().begin(), Logger().Records().end());
    }
    std::vector<LogEventContainer> copy;
};

void BM_Range(benchmark::State& state) {
    FullLog log;
    CComPtr<ITestLogger> client;
    log.application.handler->GetComLogger()->QueryInterface(&client.p);
    double logger = 0, com = 0, copied = 0;
    std::size_t sink = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            DbAccessKey key(&log.application.manager);
            sink += log.Logger().GetRecordsInRange(0, 4999)->GetList().size();
        }
        logger += Seconds(Clock::now() - start);
        start = Clock::now();
        CComPtr<ILogRecordList> list;
        client->GetRecordsInRange(1, 5000, &list.p);
        com += Seconds(Clock::now() - start);
        start = Clock::now();
        std::vector<LogEventContainer> plain(log.copy.begin(), log.copy.end());
        sink += plain.size();
        copied += Seconds(Clock::now() - start);
    }
    benchmark::DoNotOptimize(sink);
    const double rounds = static_cast<double>(state.iterations());
    state.counters["logger_us"] = logger / rounds * 1e6;
    state.counters["com_us"] = com / rounds * 1e6;
    state.counters["copy_us"] = copied / rounds * 1e6;
    state.counters["com_ns_per_record"] = com / rounds / 5000 * 1e9;
    state.counters["x_copy"] = logger / copied;
    state.counters["com_x_copy"] = com / copied;
}
BENCHMARK(BM_Range)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

void BM_Replay(benchmark::State& state) {
    fs::path file;
    {
        OpenTest test;
        for (std::uint32_t index = 0; index < 5000; ++index) {
            LogEventContainer record = Record(index);
            DbAccessKey key(&test.application.manager);
            test.Processor().WriteLogEvent(record);
        }
        file = fs::path(*quor::win::map_path(test.File().GetMainPath()));
        fs::copy_file(file, file.string() + ".kept", fs::copy_options::overwrite_existing);
    }
    file = file.string() + ".kept";
    std::string bytes;
    {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        char chunk[65536];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, got);
        std::fclose(in);
    }
    double replayed = 0, parsed = 0;
    std::size_t sink = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        sink += event_log_view::ReplayFile(file).records.size();
        replayed += Seconds(Clock::now() - start);
        start = Clock::now();
        pugi::xml_document document;
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_fragment);
        sink += document.first_child() ? 1 : 0;
        parsed += Seconds(Clock::now() - start);
    }
    benchmark::DoNotOptimize(sink);
    const double rounds = static_cast<double>(state.iterations());
    state.counters["replay_ms"] = replayed / rounds * 1e3;
    state.counters["pugixml_ms"] = parsed / rounds * 1e3;
    state.counters["x_pugixml"] = replayed / parsed;
}
BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int status = quor::bench::run_in_fresh_root(argc, argv);
    CoUninitialize();
    return status;
}
