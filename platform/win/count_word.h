#pragma once
// A count that threads wait on to reach a number, told through a futex
// word: adding with no one asleep makes no system call, and a woken waiter
// takes no lock to look at the count again.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace quor::win {

class CountWord {
public:
    std::uint64_t count() const { return count_.load(); }
    // Counts one more and wakes every waiter asleep.
    void add();
    // Whether the count reached `target` within `bound`; the count seen
    // last in `seen`.
    bool wait_for(std::uint64_t target, std::chrono::milliseconds bound, std::uint64_t* seen);

private:
    // Sleeps until `deadline` at most, unless the count has reached `target`.
    void sleep_until_reached(std::uint64_t target, std::chrono::steady_clock::time_point deadline);

    std::atomic<std::uint64_t> count_{0};
    // Changes with each add, so that a waiter that read it before an add
    // does not fall asleep after it.
    std::atomic<std::uint32_t> sequence_{0};
    // Waiters between their last look at the count and their wake.
    std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace quor::win
