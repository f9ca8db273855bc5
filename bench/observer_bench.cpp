// Subject::Notify to 1, 10 and 200 observers beside the bare loop of the
// same observer calls, and from four threads on four subjects, which share
// nothing: four threads should reach about four times one. The figures to
// read are the ratios and the cost per delivery.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench/round_timing.h"

#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/runtime/subject.h"

namespace {

class Counter : public Observer {
public:
    void Update(Subject*, Argument*) override { benchmark::DoNotOptimize(++updates_); }

private:
    long updates_ = 0;
};

// A subject with `count` observers of one type, as the database's objects have.
struct Fixture {
    explicit Fixture(int count) {
        for (int i = 0; i < count; ++i) {
            observers.push_back(std::make_unique<Counter>());
            subject.Register(observers.back().get(), 0x01);
        }
    }
    ~Fixture() {
        for (auto& observer : observers) subject.Unregister(observer.get());
    }
    Subject subject;
    std::vector<std::unique_ptr<Counter>> observers;
};

#define QUOR_AS_A_CLIENT __attribute__((noinline))

// The baseline: the same observer calls without a subject.
QUOR_AS_A_CLIENT void call_directly(Fixture& fixture) {
    for (auto& observer : fixture.observers) observer->Notify(&fixture.subject, nullptr);
}

QUOR_AS_A_CLIENT void notify(Fixture& fixture) { fixture.subject.Notify(nullptr, 0x01); }

void report(benchmark::State& state, double notifications, double seconds, int observers) {
    state.counters["ns_per_delivery"] = seconds * 1e9 / (notifications * observers);
    state.counters["notify_per_s"] = benchmark::Counter(notifications / seconds);
}

// Both forms in alternating batches, so that the ratio compares like with like.
void BM_NotifyOverDirect(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int count = static_cast<int>(state.range(0));
    const int batch = count >= 100 ? 20 : 500;
    Fixture fixture(count);
    Clock::duration direct{}, notified{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < batch; ++i) call_directly(fixture);
        const auto middle = Clock::now();
        for (int i = 0; i < batch; ++i) notify(fixture);
        const auto end = Clock::now();
        direct += middle - start;
        notified += end - middle;
    }
    const double runs = static_cast<double>(state.iterations()) * batch;
    const double direct_s = std::chrono::duration<double>(direct).count();
    const double notified_s = std::chrono::duration<double>(notified).count();
    report(state, runs, notified_s, count);
    state.counters["direct_ns_per_call"] = direct_s * 1e9 / (runs * count);
    state.counters["notify_over_direct"] = notified_s / direct_s;
}
BENCHMARK(BM_NotifyOverDirect)->Arg(1)->Arg(10)->Arg(200);

// The rows of four threads say something only where four CPUs run them at
// once: with fewer allowed to the process (taskset) they are skipped, and
// saying so; run them pinned to four, e.g. taskset -c 4-7.
bool SkippedForWantOfCpus(benchmark::State& state) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (state.threads() <= 1 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
        CPU_COUNT(&allowed) >= state.threads())
        return false;
    state.SkipWithError("fewer CPUs than threads: pin to four, e.g. taskset -c 4-7");
    return true;
}

// Each thread notifies its own subject of 10 observers. Compare the total
// rate of 4 threads with that of 1; the direct calls are the same threads'
// baseline.
void BM_NotifyPerThread(benchmark::State& state) {
    if (SkippedForWantOfCpus(state)) return;
    Fixture fixture(10);
    for (auto _ : state) notify(fixture);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotifyPerThread)->Threads(1)->Threads(4)->UseRealTime();

void BM_DirectPerThread(benchmark::State& state) {
    if (SkippedForWantOfCpus(state)) return;
    Fixture fixture(10);
    for (auto _ : state) call_directly(fixture);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectPerThread)->Threads(1)->Threads(4)->UseRealTime();

// The same scaling by each thread's CPU time, which a loaded machine
// disturbs far less: one thread's notifications of its subject, then four
// threads' of four subjects at once, each thread timing its own CPU, in
// alternating rounds so that both forms meet the machine alike. The
// "*_scaling" counters are how many times one thread's rate four threads
// reach with a CPU each, for notifications and for the direct calls of the
// same observers; "waits_per_1k" counts the four threads' voluntary
// switches, which a lock shared across subjects would show.
struct ThreadRun {
    double cpu_ns = 0;
    long waits = 0;
    ThreadRun& operator+=(const ThreadRun& other) {
        cpu_ns += other.cpu_ns;
        waits += other.waits;
        return *this;
    }
};

template <class Work>
ThreadRun RunOnThread(Work& work, long count) {
    Fixture fixture(10);
    rusage before{}, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    const auto start = quor::bench::ThreadCpuClock::now();
    for (long i = 0; i < count; ++i) work(fixture);
    const auto end = quor::bench::ThreadCpuClock::now();
    ::getrusage(RUSAGE_THREAD, &after);
    return {std::chrono::duration<double, std::nano>(end - start).count(), after.ru_nvcsw - before.ru_nvcsw};
}

// `threads` threads at once, each with its own subject: their CPU summed.
template <class Work>
ThreadRun RunOnThreads(Work work, long count, int threads) {
    std::vector<ThreadRun> runs(static_cast<std::size_t>(threads));
    std::atomic<int> ready{0};
    std::vector<std::thread> started;
    for (ThreadRun& run : runs)
        started.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            run = RunOnThread(work, count);
        });
    for (auto& thread : started) thread.join();
    ThreadRun sum;
    for (const ThreadRun& run : runs) sum += run;
    return sum;
}

// Adds one round of one thread to `one`, and of four at once to `four`
// (a call of the four costs four.cpu_ns / (4 * count)).
template <class Work>
void ScalingRound(Work work, long count, ThreadRun& one, ThreadRun& four) {
    one += RunOnThreads(work, count, 1);
    four += RunOnThreads(work, count, 4);
}

void BM_FourSubjectsOverOneByCpu(benchmark::State& state) {
    constexpr long kCalls = 200'000;
    constexpr int kRounds = 10;
    ThreadRun notify_one, notify_four, direct_one, direct_four;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            ScalingRound(notify, kCalls, notify_one, notify_four);
            ScalingRound(call_directly, kCalls, direct_one, direct_four);
        }
    }
    const double calls = static_cast<double>(kCalls) * kRounds * static_cast<double>(state.iterations());
    state.counters["notify_scaling"] = 4 * 4 * notify_one.cpu_ns / notify_four.cpu_ns;
    state.counters["direct_scaling"] = 4 * 4 * direct_one.cpu_ns / direct_four.cpu_ns;
    state.counters["notify_cpu_ns_1"] = notify_one.cpu_ns / calls;
    state.counters["notify_cpu_ns_4"] = notify_four.cpu_ns / (4 * calls);
    state.counters["waits_per_1k"] = static_cast<double>(notify_four.waits) * 1000.0 / (4 * calls);
}
BENCHMARK(BM_FourSubjectsOverOneByCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
