// One read of the machine clock (GetSystemTimeAsFileTime, with the offset
// of the machine root) beside the host's clock_gettime(CLOCK_REALTIME) that
// it is built on, in alternating batches of the same run. (The first read
// after another process set the clock reads the offset file again, once.)
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "bench/batch_timing.h"
#include "bench/fresh_root.h"
#include "platform/win/clock.h"

namespace {

constexpr int kBatch = 1000;

__attribute__((noinline)) void read_host_clock() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    benchmark::DoNotOptimize(now);
}

__attribute__((noinline)) void read_machine_clock() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    benchmark::DoNotOptimize(now);
}

void BM_MachineClockOverHostClock(benchmark::State& state) {
    // Set once, so that the offset is a real one.
    const SYSTEMTIME wanted{2020, 5, 0, 6, 7, 8, 9, 10};
    SetLocalTime(&wanted);
    double host = 0, machine = 0;
    for (auto _ : state) {
        host += quor::bench::batch_ns(kBatch, read_host_clock);
        machine += quor::bench::batch_ns(kBatch, read_machine_clock);
    }
    const double reads = static_cast<double>(state.iterations()) * kBatch;
    state.counters["host_ns"] = host / reads;
    state.counters["machine_ns"] = machine / reads;
    state.counters["ratio"] = machine / host;
}
BENCHMARK(BM_MachineClockOverHostClock);

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
