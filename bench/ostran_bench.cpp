// The hardware access service's reservations: ReserveModule and
// ReleaseModule calls per second from 4 client processes of 4 threads each
// (a module per thread) to the service Ostran, beside the same calls from
// 16 threads on a network model in this process (the baseline, measured in
// the same iterations). Every ReserveModule starts its
// notification thread in both. Also the first activation's time with the
// service stopped: the service's start, its scan, and the first call.
//
// The client processes are this program run again as
//   bench_ostran_bench --client ROUNDS HANDLE...
// which prints the seconds its threads took.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware_access/service/keldrin.h"
#include "hardware_access/service/tests/ostran_programs.h"
#include "platform/com/activation.h"
#include "platform/win/service.h"

namespace {

using namespace ostran_testing;
using Clock = std::chrono::steady_clock;

constexpr int kProcesses = 4;
constexpr int kThreads = 4;
constexpr int kRounds = 200;  // per thread and iteration
constexpr LONG kFirstSlot = 1;

// Reserves and releases each module `rounds` times, one thread a module;
// the seconds they took together.
double round_trips(IKeldrin* keldrin, const std::vector<LONG>& modules, int rounds) {
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    for (LONG module : modules)
        threads.emplace_back([&, module] {
            for (int round = 0; round < rounds; ++round)
                if (FAILED(keldrin->ReserveModule(module, CindralLib::RES_STS_IN_USE)) ||
                    FAILED(keldrin->ReleaseModule(module)))
                    failed = true;
        });
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return failed ? -1.0 : seconds;
}

// The virtual unit with one virtual module per client thread, added once
// through `keldrin`; their handles.
std::vector<LONG> virtual_modules(IKeldrin* keldrin, int count) {
    const std::vector<LONG> real = ModuleHandles(keldrin);
    keldrin->AddVirtualUnit();
    for (LONG slot = kFirstSlot; slot < kFirstSlot + count; ++slot) keldrin->AddVirtualModule(0x2101, slot);
    std::vector<LONG> modules;
    for (LONG module : ModuleHandles(keldrin))
        if (std::find(real.begin(), real.end(), module) == real.end()) modules.push_back(module);
    return modules;
}

int client_main(int argc, char** argv) {
    if (argc < 4) return 2;
    const int rounds = std::atoi(argv[2]);
    std::vector<LONG> modules;
    for (int i = 3; i < argc; ++i) modules.push_back(static_cast<LONG>(std::strtoul(argv[i], nullptr, 0)));
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    double seconds = -1;
    {
        CComPtr<IKeldrin4> keldrin;
        if (SUCCEEDED(CreateKeldrin(&keldrin))) seconds = round_trips(keldrin, modules, rounds);
    }
    CoUninitialize();
    std::printf("%.9f\n", seconds);
    return seconds < 0 ? 1 : 0;
}

// The machine root with the service registered, for the whole run.
class Setting {
public:
    Setting() { RegisterService(); }

private:
    MachineRoot root_;
};
Setting& setting() {
    static Setting made;
    return made;
}

constexpr int kModules = kProcesses * kThreads;
constexpr double kCallsPerIteration = 2.0 * kModules * kRounds;

// The seconds the 4 client processes took for their rounds (the slowest
// one's), or -1.
double from_client_processes(const std::vector<LONG>& modules) {
    std::vector<std::unique_ptr<Program>> clients;
    for (int p = 0; p < kProcesses; ++p) {
        std::vector<std::string> arguments{"--client", std::to_string(kRounds)};
        for (int t = 0; t < kThreads; ++t)
            arguments.push_back(std::to_string(modules[static_cast<std::size_t>(p * kThreads + t)]));
        clients.push_back(std::make_unique<Program>(SelfPath(), arguments));
    }
    double slowest = 0;
    for (auto& client : clients) {
        const auto said = client->ReadLine();
        const double seconds = said ? std::atof(said->c_str()) : -1;
        if (seconds <= 0) return -1;
        slowest = std::max(slowest, seconds);
    }
    return slowest;
}

// Round trips from client processes to the service (the timed part), and
// the same calls on a network model in this process, measured in the same
// iterations: calls per second of each, and how many times the in-process
// time a call across processes takes.
void BM_ReserveAndRelease(benchmark::State& state) {
    setting();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IUnknown* instance = nullptr;
    const HRESULT started = CreateKeldrinForService(&instance);
    double across = 0;
    double within = 0;
    {
        CComPtr<IKeldrin4> service;
        CComQIPtr<IKeldrin> local(instance);
        std::vector<LONG> remote_modules;
        std::vector<LONG> local_modules;
        if (SUCCEEDED(CreateKeldrin(&service))) remote_modules = virtual_modules(service, kModules);
        if (SUCCEEDED(started) && local) local_modules = virtual_modules(local, kModules);
        if (remote_modules.size() < kModules || local_modules.size() < kModules)
            state.SkipWithError("the service or the model in this process does not serve");
        for (auto _ : state) {
            if (remote_modules.size() < kModules || local_modules.size() < kModules) break;
            const double seconds = from_client_processes(remote_modules);
            const double baseline = round_trips(local, local_modules, kRounds);
            if (seconds <= 0 || baseline <= 0) {
                state.SkipWithError("a call failed");
                break;
            }
            state.SetIterationTime(seconds);
            across += seconds;
            within += baseline;
        }
    }
    if (instance) DestroyKeldrinForService(instance);
    CoUninitialize();
    // Each call is one round trip to the service.
    const double calls = static_cast<double>(state.iterations()) * kCallsPerIteration;
    if (across > 0 && within > 0) {
        state.counters["round_trips_per_s"] = calls / across;
        state.counters["in_process_calls_per_s"] = calls / within;
        state.counters["times_in_process"] = across / within;
    }
}

// From a stopped service to the answer of the first call.
void BM_FirstActivationWithTheServiceStopped(benchmark::State& state) {
    setting();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (auto _ : state) {
        if (!StopService()) state.SkipWithError("the service does not stop");
        const auto asked = Clock::now();
        CComPtr<IKeldrin4> keldrin;
        const HRESULT created = CreateKeldrin(&keldrin);
        const bool served = SUCCEEDED(created) && !ModuleHandles(keldrin).empty();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - asked).count());
        if (!served) {
            char text[64];
            std::snprintf(text, sizeof(text), "the first call failed: 0x%08X", static_cast<unsigned>(created));
            state.SkipWithError(text);
        }
    }
    CoUninitialize();
}

BENCHMARK(BM_ReserveAndRelease)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstActivationWithTheServiceStopped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--client") return client_main(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
