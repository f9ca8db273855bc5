// Round trip of "*IDN?" through the executive's SCPI access (IGorsatt) in
// the process: write the program message, read its response. The parser
// thread handles one message unit per pass and pauses 10 ms after each
// pass, so the figure is bounded near 100 round trips per second by design;
// what counts is the CPU of the whole process per round trip ("cpu_us", all
// threads) and its context switches ("switches"), beside what the process
// spends idle in the same time ("idle_cpu_us", measured after the rounds)
// and the CPU of the same program message parsed alone by
// bench_message_parsing_bench (Identification). The baseline row does what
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
#include <cstring>
#include <ctime>
#include <thread>
#include <filesystem>

#include "ErrorHandling/Common/tests/log_viewer.h"
#include "outside/vesk/platform_stand_in.h"
#include "platform/com/activation.h"
#include "platform/com/safearray.h"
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

// The process's CPU time and context switches so far.
struct Usage {
    double cpu_us = 0;
    double switches = 0;
    static Usage Now() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        timespec cpu{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        return {static_cast<double>(cpu.tv_sec) * 1e6 + static_cast<double>(cpu.tv_nsec) / 1e3,
                static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw)};
    }
    Usage operator-(const Usage& earlier) const { return {cpu_us - earlier.cpu_us, switches - earlier.switches}; }
};

void BM_IdentificationRoundTrip(benchmark::State& state) {
    std::string root = (std::filesystem::temp_directory_path() / "quor-bench-XXXXXX").string();
    if (!::mkdtemp(root.data())) return state.SkipWithError("no machine root");
    ::setenv("QUOR_ROOT", root.c_str(), 1);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(quor::remote::testing::InstallExecutive())) return state.SkipWithError("set-up failed");
    quor::outside::vesk::SetChassis({.modules = {}, .units = {{0, u"B-1"}}, .option_enabled = false, .hardware = {}});
    CComPtr<IUnknown> platform;
    quor::outside::vesk::CreatePlatform(&platform);
    {
        CComPtr<IKvTelemand> main;
        if (FAILED(main.CoCreateInstance(CLSID_KvMain, nullptr, CLSCTX_INPROC_SERVER)) ||
            FAILED(main->InitializeSubsystem(platform)))
            return state.SkipWithError("the executive did not start");
        CComQIPtr<IGorsatt> access(main);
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
        const Usage spent = Usage::Now() - before;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double rounds = static_cast<double>(state.iterations());
        state.counters["cpu_us"] = spent.cpu_us / rounds;
        state.counters["switches"] = spent.switches / rounds;
        // What the process spends with no message in the same time: the
        // part of cpu_us that is not the messages'.
        const Usage idle_start = Usage::Now();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Usage idle = Usage::Now() - idle_start;
        state.counters["idle_cpu_us"] = idle.cpu_us / 0.5 * seconds / rounds;
        SafeArrayDestroy(request);
        access.Release();
        main->UninitializeSubsystem();
    }
    platform.Release();
    CoUninitialize();
    QuorError::testing::CloseLogViewer();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_IdentificationRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    const double rounds = static_cast<double>(state.iterations());
    state.counters["cpu_us"] = spent.cpu_us / rounds;
    state.counters["switches"] = spent.switches / rounds;
}
BENCHMARK(BM_BareHandOffWithPause)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pause alone: one thread sleeping 10 ms a round, no hand-off. On a
// virtual machine arming and taking the timer is charged to the process,
// and this row is most of the two above.
void BM_PauseAlone(benchmark::State& state) {
    const Usage before = Usage::Now();
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Usage spent = Usage::Now() - before;
    const double rounds = static_cast<double>(state.iterations());
    state.counters["cpu_us"] = spent.cpu_us / rounds;
    state.counters["switches"] = spent.switches / rounds;
}
BENCHMARK(BM_PauseAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
