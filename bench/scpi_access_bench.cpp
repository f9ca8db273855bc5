// Round trip of "*IDN?" through the executive's SCPI access (IGorsatt) in
// the process: write the program message, read its response. The parser
// thread handles one message unit per pass and pauses 10 ms after each
// pass, so the figure is bounded near 100 round trips per second by design;
// what counts is the CPU of the whole process per round trip ("cpu_us", all
// threads; "caller_cpu_us" the calling thread's part of it) and its context
// switches ("switches"), beside what the process
// spends idle in the same time ("idle_cpu_us", measured after the rounds)
// and the CPU of the same program message parsed alone by
// bench_message_parsing_bench (Identification). The standard-input row runs
// the client session of quor-platform over lines of "*IDN?". The baseline row does what
// the design cannot do without: the request handed to a worker thread, the
// answer handed back, and the worker's 10 ms pause after each pass, with
// nothing of the system; on a virtual machine the pause and the two hops
// alone can cost tens of microseconds of CPU, and the pause-alone row gives
// the share of the sleep by itself. System calls per message:
// strace -f -c on this bench.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>

#include "bench/fresh_root.h"
#include "ErrorHandling/Common/tests/log_viewer.h"
#include "outside/vesk/platform_stand_in.h"
#include "platform/com/activation.h"
#include "platform/com/moniker.h"
#include "platform/com/safearray.h"
#include "remote/client/gorsatt_interfaces.h"
#include "remote/client/scpi_session.h"
#include "remote/executive/telemand_interfaces.h"
#include "remote/executive/tests/executive_installation.h"

namespace {

using namespace MorvaneLib;

SAFEARRAY* Bytes(const char* text) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(std::strlen(text)));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::memcpy(data, text, std::strlen(text));
    SafeArrayUnaccessData(array);
    return array;
}

double CpuUs(clockid_t clock) {
    timespec cpu{};
    ::clock_gettime(clock, &cpu);
    return static_cast<double>(cpu.tv_sec) * 1e6 + static_cast<double>(cpu.tv_nsec) / 1e3;
}

// The process's CPU time, the calling thread's, and the process's context
// switches so far.
struct Usage {
    double cpu_us = 0;
    double caller_cpu_us = 0;
    double switches = 0;
    static Usage Now() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return {CpuUs(CLOCK_PROCESS_CPUTIME_ID), CpuUs(CLOCK_THREAD_CPUTIME_ID),
                static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw)};
    }
    Usage operator-(const Usage& earlier) const {
        return {cpu_us - earlier.cpu_us, caller_cpu_us - earlier.caller_cpu_us, switches - earlier.switches};
    }
};

// A row's CPU per message, split between the calling thread (the client,
// or the bare row's caller) and the rest of the process (the executive's
// threads, or the bare row's worker), and its switches.
void Count(benchmark::State& state, const Usage& spent, double messages) {
    state.counters["cpu_us"] = spent.cpu_us / messages;
    state.counters["caller_cpu_us"] = spent.caller_cpu_us / messages;
    state.counters["switches"] = spent.switches / messages;
}

// The executive in this process, initialised over the demonstration
// platform in a machine root of its own, for as long as a row runs.
class Executive {
public:
    Executive() {
        if (!root_.ok()) return;
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(quor::remote::testing::InstallExecutive()) ||
            FAILED(quor::remote::testing::RegisterModule(QUOR_GORSATT_SERVER)) ||
            FAILED(quor::remote::testing::RegisterModule(QUOR_ZOLTRANE_SERVER)) ||
            FAILED(quor::remote::testing::RegisterModule(QUOR_OBJECT_PROVIDER_SERVER)))
            return;
        quor::outside::vesk::SetChassis(
            {.modules = {}, .units = {{0, u"B-1"}}, .option_enabled = false, .hardware = {}});
        quor::outside::vesk::RegisterPlatformClasses();
        quor::outside::vesk::CreatePlatform(&platform_);
        if (FAILED(main_.CoCreateInstance(CLSID_KvMain, nullptr, CLSCTX_INPROC_SERVER)) ||
            FAILED(main_->InitializeSubsystem(platform_)))
            main_.Release();
        // Bound by its name, as the platform application publishes it: the
        // running executive and its monitor are then what clients bind.
        if (main_) {
            const HRESULT hr = CoGetObject(u"Quor.Zoltrane:QUOR.Morvane.KvMain", nullptr, IUnknown::iid,
                                           reinterpret_cast<void**>(&published_));
            if (FAILED(hr)) {
                std::fprintf(stderr, "binding the executive's name failed (0x%08X)\n", static_cast<unsigned>(hr));
                main_.Release();
            }
        }
    }
    ~Executive() {
        published_.Release();
        if (main_) main_->UninitializeSubsystem();
        main_.Release();
        platform_.Release();
        quor::outside::vesk::RevokePlatformClasses();
        CoUninitialize();
        QuorError::testing::CloseLogViewer();
    }
    IKvTelemand* Main() const { return main_; }

private:
    quor::bench::FreshRoot root_;
    CComPtr<IUnknown> platform_;
    CComPtr<IKvTelemand> main_;
    CComPtr<IUnknown> published_;
};

// The CPU and switches per message of a row's rounds, and what the process
// spends idle in the same time.
void Report(benchmark::State& state, const Usage& before, std::chrono::steady_clock::time_point started,
            double messages) {
    const Usage spent = Usage::Now() - before;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    Count(state, spent, messages);
    // What the process spends with no message in the same time: the part of
    // cpu_us that is not the messages'.
    const Usage idle_start = Usage::Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Usage idle = Usage::Now() - idle_start;
    state.counters["idle_cpu_us"] = idle.cpu_us / 0.5 * seconds / messages;
}

void BM_IdentificationRoundTrip(benchmark::State& state) {
    Executive executive;
    if (!executive.Main()) return state.SkipWithError("the executive did not start");
    CComQIPtr<IGorsatt> access(executive.Main());
    SAFEARRAY* request = Bytes("*IDN?\n");
    const Usage before = Usage::Now();
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SAFEARRAY* response = nullptr;
        if (FAILED(access->WriteBinary(request)) || FAILED(access->get_ReadBinary(&response))) {
            state.SkipWithError("a round trip failed");
            break;
        }
        SafeArrayDestroy(response);
    }
    Report(state, before, started, static_cast<double>(state.iterations()));
    SafeArrayDestroy(request);
}
BENCHMARK(BM_IdentificationRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The standard-input client as quor-platform runs it: lines of "*IDN?"
// through the SCPI access object bound to the executive of this process,
// each response awaited on the executive's own word (/1), or with the
// status byte polled, as for an executive of another machine (/0). The bare
// hand-off row below is the same design without the system: the difference
// of the two "cpu_us" is the system's own share. One session spans the row,
// as one spans a program's standard input: "cpu_us" counts from its first
// line to its end, and "session_cpu_us" gives what a session costs
// without lines (finding the monitor, watching it and leaving it).
constexpr int kLinesPerRound = 50;

// Marks of the rounds after the first, for callgrind's --zero-before and
// --dump-before: what runs once a session, or once a process on its first
// message, then stays out of the per-message counts (stdin_instructions.py).
// Each leaves its own mark, so that the two are never folded into one.
volatile int later_rounds = 0;
[[gnu::noinline]] void LaterRoundsBegin() { later_rounds = 1; }
[[gnu::noinline]] void LaterRoundsEnd() { later_rounds = 2; }

// The session's input: a round of lines each time the row goes on, the end
// of input once it is done. The CPU is counted from the first round on.
class RoundLines : public std::streambuf {
public:
    RoundLines(benchmark::State& state, Usage& before, std::chrono::steady_clock::time_point& started)
        : state_(state), before_(before), started_at_(started) {
        for (int i = 0; i < kLinesPerRound; ++i) lines_ += "*IDN?\n";
    }

protected:
    int_type underflow() override {
        if (!started_) {
            before_ = Usage::Now();
            started_at_ = std::chrono::steady_clock::now();
        }
        started_ = true;
        if (++rounds_ == 2) LaterRoundsBegin();
        if (done_ || !state_.KeepRunning()) {
            if (!done_) LaterRoundsEnd();
            done_ = true;
            return traits_type::eof();
        }
        setg(lines_.data(), lines_.data(), lines_.data() + lines_.size());
        return traits_type::to_int_type(lines_.front());
    }

private:
    benchmark::State& state_;
    Usage& before_;
    std::chrono::steady_clock::time_point& started_at_;
    std::string lines_;
    bool started_ = false;
    bool done_ = false;
    int rounds_ = 0;
};

// The CPU of a session over no lines, averaged over a few.
double SessionCpuUs(GorsattLib::IKvSCPIAccess& access, quor::remote::client::ExecutiveAt at) {
    constexpr int kSessions = 5;
    const Usage before = Usage::Now();
    for (int i = 0; i < kSessions; ++i) {
        std::istringstream input;
        std::ostringstream output;
        quor::remote::client::ServeProgramMessages(access, input, output, "bench", at);
    }
    return (Usage::Now() - before).cpu_us / kSessions;
}

void BM_StandardInputIdentification(benchmark::State& state) {
    const auto at = state.range(0) != 0 ? quor::remote::client::ExecutiveAt::kThisMachine
                                        : quor::remote::client::ExecutiveAt::kAnotherMachine;
    Executive executive;
    if (!executive.Main()) return state.SkipWithError("the executive did not start");
    CComPtr<GorsattLib::IKvSCPIAccess> access;
    if (FAILED(access.CoCreateInstance(GorsattLib::CLSID_KvSCPIAccess, nullptr, CLSCTX_INPROC_SERVER)))
        return state.SkipWithError("no SCPI access");
    const double session_cpu_us = SessionCpuUs(*access, at);
    Usage before;
    std::chrono::steady_clock::time_point started;
    RoundLines lines(state, before, started);
    std::istream input(&lines);
    std::ostringstream output;
    const int failed = quor::remote::client::ServeProgramMessages(*access, input, output, "bench", at);
    if (failed != 0) return state.SkipWithError("a message failed");
    Report(state, before, started, static_cast<double>(state.iterations()) * kLinesPerRound);
    state.counters["session_cpu_us"] = session_cpu_us;
}
BENCHMARK(BM_StandardInputIdentification)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// The baseline: a worker woken for each request, answering, then pausing
// 10 ms as the parser thread does; the caller waits for the answer.
void BM_BareHandOffWithPause(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t asked = 0;
    std::uint64_t answered = 0;
    bool stop = false;
    std::thread worker([&] {
        std::unique_lock hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return asked > answered || stop; });
            if (stop) return;
            ++answered;
            changed.notify_all();
            hold.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            hold.lock();
        }
    });
    const Usage before = Usage::Now();
    for (auto _ : state) {
        std::unique_lock hold(lock);
        ++asked;
        changed.notify_all();
        changed.wait(hold, [&] { return answered == asked; });
    }
    const Usage spent = Usage::Now() - before;
    {
        std::lock_guard hold(lock);
        stop = true;
    }
    changed.notify_all();
    worker.join();
    Count(state, spent, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BareHandOffWithPause)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pause alone: one thread sleeping 10 ms a round, no hand-off. On a
// virtual machine arming and taking the timer is charged to the process,
// and this row is most of the two above.
void BM_PauseAlone(benchmark::State& state) {
    const Usage before = Usage::Now();
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Usage spent = Usage::Now() - before;
    Count(state, spent, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PauseAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
