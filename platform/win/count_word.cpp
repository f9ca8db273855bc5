#include "platform/win/count_word.h"

#include <time.h>

#include "platform/win/futex.h"

namespace quor::win {

namespace {

// The steady clock read straight from the C library, which the steady clock
// also reads: a waiter after a pause then touches no code of the C++
// library's clock.
std::chrono::steady_clock::time_point steady_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                 std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace

// Every access is sequentially consistent: a waiter that missed the add in
// its look at the count registered as a sleeper before it, so the adder
// sees it and wakes it, or changed the sequence before its sleep began.
void CountWord::add() {
    count_.fetch_add(1);
    sequence_.fetch_add(1);
    if (sleepers_.load() != 0) futex_wake_all(sequence_);
}

bool CountWord::wait_for(std::uint64_t target, std::chrono::milliseconds bound, std::uint64_t* seen) {
    if (count_.load() < target) {
        sleepers_.fetch_add(1);
        sleep_until_reached(target, steady_now() + bound);
        sleepers_.fetch_sub(1);
    }
    *seen = count_.load();
    return *seen >= target;
}

void CountWord::sleep_until_reached(std::uint64_t target, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const std::uint32_t sequence = sequence_.load();
        if (count_.load() >= target) return;
        const auto left = deadline - steady_now();
        if (left <= decltype(left)::zero()) return;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{.tv_sec = static_cast<time_t>(seconds.count()),
                               .tv_nsec = static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
        futex_wait(sequence_, sequence, &timeout);
    }
}

}  // namespace quor::win
