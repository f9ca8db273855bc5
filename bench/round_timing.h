#pragma once
// Rounds timed one by one, in microseconds, and their 50th and 99th percentiles.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace quor::bench {

struct Percentiles {
    double p50, p99;
};
inline Percentiles PercentilesOf(std::vector<double> microseconds) {
    std::sort(microseconds.begin(), microseconds.end());
    return {microseconds[microseconds.size() / 2], microseconds[microseconds.size() * 99 / 100]};
}

// A CPU-time clock: of the calling thread, where on a loaded machine the
// time the thread waits for a core counts for neither side; of the whole
// process, where the work measured runs on threads of its own.
template <clockid_t Id>
struct CpuClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<CpuClock, duration>;
    static time_point now() {
        timespec cpu{};
        ::clock_gettime(Id, &cpu);
        return time_point(duration(std::int64_t{cpu.tv_sec} * 1'000'000'000 + cpu.tv_nsec));
    }
};
using ThreadCpuClock = CpuClock<CLOCK_THREAD_CPUTIME_ID>;
using ProcessCpuClock = CpuClock<CLOCK_PROCESS_CPUTIME_ID>;

template <class Clock = std::chrono::steady_clock, class Round>
double RoundMicros(Round&& round) {
    const auto start = Clock::now();
    round();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace quor::bench
