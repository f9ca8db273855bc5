#pragma once
// Rounds timed one by one, in microseconds, and their 50th and 99th percentiles.
#include <algorithm>
#include <chrono>
#include <vector>

namespace quor::bench {

struct Percentiles {
    double p50, p99;
};
inline Percentiles PercentilesOf(std::vector<double> microseconds) {
    std::sort(microseconds.begin(), microseconds.end());
    return {microseconds[microseconds.size() / 2], microseconds[microseconds.size() * 99 / 100]};
}

template <class Round>
double RoundMicros(Round&& round) {
    const auto start = std::chrono::steady_clock::now();
    round();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace quor::bench
