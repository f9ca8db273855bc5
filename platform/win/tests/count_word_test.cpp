#include "platform/win/count_word.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quor::win::CountWord;

// Longer than any test runs: a lost wake-up hangs the test instead of
// passing once the bound ends the sleep.
constexpr std::chrono::milliseconds kNever = std::chrono::hours(1);

// Waits that find the count as it is: reached at once, or not within the
// bound, however long the bound.
TEST(CountWordTest, AWaitEndsAtItsTargetOrItsBound) {
    struct Case {
        int adds;
        std::uint64_t target;
        std::chrono::milliseconds bound;
        bool reached;
    };
    for (const Case& c : {Case{0, 0, 0ms, true}, Case{2, 2, kNever, true}, Case{2, 1, 0ms, true},
                          Case{0, 1, 30ms, false}, Case{2, 3, 30ms, false}, Case{1, 2, 0ms, false}}) {
        CountWord count;
        for (int i = 0; i < c.adds; ++i) count.add();
        std::uint64_t seen = 99;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(count.wait_for(c.target, c.bound, &seen), c.reached) << c.adds << " adds, target " << c.target;
        EXPECT_EQ(seen, static_cast<std::uint64_t>(c.adds));
        if (!c.reached) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, c.bound) << "ended before its bound";
        }
    }
}

// Each waiter waits for every count in turn while several threads add:
// every add is counted and every waiter is woken for each target (a lost
// wake-up hangs it).
TEST(CountWordTest, ManyWaitersSeeEveryAddOfManyThreads) {
    constexpr int kAdders = 4;
    constexpr int kWaiters = 4;
    constexpr int kAddsEach = 2000;
    constexpr std::uint64_t kTotal = kAdders * kAddsEach;
    CountWord count;
    std::vector<int> missed(kWaiters, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWaiters; ++w)
        threads.emplace_back([&, w] {
            for (std::uint64_t target = 1; target <= kTotal; ++target) {
                std::uint64_t seen = 0;
                if (!count.wait_for(target, kNever, &seen) || seen < target) ++missed[w];
            }
        });
    for (int a = 0; a < kAdders; ++a)
        threads.emplace_back([&] {
            for (int i = 0; i < kAddsEach; ++i) count.add();
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(count.count(), kTotal);
    EXPECT_EQ(missed, std::vector<int>(kWaiters, 0));
}

// A waiter asleep for a count that comes one add at a time, from a thread
// that waits for the waiter's answer before each next add: woken each
// time, it sees the count it waited for.
TEST(CountWordTest, AWaiterAsleepIsWokenByEachAdd) {
    constexpr std::uint64_t kRounds = 500;
    CountWord count;
    CountWord answers;
    int missed = 0;
    std::thread waiter([&] {
        for (std::uint64_t target = 1; target <= kRounds; ++target) {
            std::uint64_t seen = 0;
            if (!count.wait_for(target, kNever, &seen) || seen != target) ++missed;
            answers.add();
        }
    });
    for (std::uint64_t round = 1; round <= kRounds; ++round) {
        count.add();
        std::uint64_t seen = 0;
        answers.wait_for(round, kNever, &seen);
    }
    waiter.join();
    EXPECT_EQ(missed, 0);
}

}  // namespace
