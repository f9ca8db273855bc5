// The acknowledgement wait on the machine's clock, where the sender sleeps
// on its acknowledgement word: a signal on either side of the sleep ends
// it, a time-out ends it no sooner than its time, and an acknowledgement
// that comes after a time-out is there for the next wait.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "instruments/transport/link/base_net_stack.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Keeps one CPU busy beside the calling thread, both bound to it, so that
// the sender's turn of the CPU before it sleeps lasts a while.
class SharedCpu {
public:
    SharedCpu() {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_getaffinity(0, sizeof(kept_), &kept_);
        sched_setaffinity(0, sizeof(one), &one);
        spinner_ = std::thread([this] {
            while (!stop_.load(std::memory_order_relaxed)) {
            }
        });
    }
    ~SharedCpu() {
        stop_ = true;
        spinner_.join();
        sched_setaffinity(0, sizeof(kept_), &kept_);
    }

private:
    cpu_set_t kept_;
    std::atomic<bool> stop_{false};
    std::thread spinner_;
};

// A moment late in a millisecond of the clock, where a deadline cut to whole
// milliseconds would end a wait almost a millisecond before its time.
Clock::time_point LateInAMillisecond() {
    using namespace std::chrono_literals;
    for (;;) {
        const auto now = Clock::now();
        if (now.time_since_epoch() % 1ms >= 900us) return now;
    }
}

}  // namespace

TEST(BaseNetStackWait, ASignalFromAnotherThreadEndsEveryWaitBeforeItsTimeOut) {
    constexpr std::uint32_t kRounds = 3000;
    CBaseNetStack stack;
    stack.m_ackTimeout = 5000;
    std::atomic<std::uint32_t> armed{0};  // the round the sender has armed, from 1
    std::atomic<bool> stopped{false};
    std::thread receiver([&] {
        // Each signal falls where it may: before the sender's look, between
        // its look and its sleep, or during its sleep.
        for (std::uint32_t round = 1; round <= kRounds; ++round) {
            while (armed.load() != round)
                if (stopped) return;
                else std::this_thread::yield();
            EXPECT_TRUE(stack.SignalAck(round));
        }
    });
    int timedOut = 0;
    for (std::uint32_t round = 1; round <= kRounds && timedOut == 0; ++round) {
        EXPECT_TRUE(stack.initAckNotification(round));
        armed = round;
        const auto start = Clock::now();
        EXPECT_TRUE(stack.WaitForAck());
        // A wake that went astray leaves the sender asleep for the whole time-out.
        if (MillisecondsSince(start) >= 5000) ++timedOut;
        stack.ReleaseAckNotification();
    }
    stopped = true;
    receiver.join();
    EXPECT_EQ(timedOut, 0);
}

// Started late in a millisecond, with the CPU given away before the sleep:
// a deadline cut to whole milliseconds would end each wait early.
TEST(BaseNetStackWait, ATimeOutIsNeverCutShortByTheClocksMilliseconds) {
    CBaseNetStack stack;
    stack.m_ackTimeout = 10;
    SharedCpu cpu;
    for (int round = 0; round < 8; ++round) {
        ASSERT_TRUE(stack.initAckNotification(7));
        const auto start = LateInAMillisecond();
        EXPECT_FALSE(stack.WaitForAck());
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(10)) << "round " << round;
        stack.ReleaseAckNotification();
    }
}

TEST(BaseNetStackWait, ATimeOutEndsTheWaitAndALateAcknowledgementIsKeptForTheNextWait) {
    CBaseNetStack stack;
    stack.m_ackTimeout = 30;
    ASSERT_TRUE(stack.initAckNotification(7));
    EXPECT_FALSE(stack.SignalAck(8)) << "another number wakes nobody";
    const auto start = Clock::now();
    EXPECT_FALSE(stack.WaitForAck());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_FALSE(stack.WaitForAck()) << "a second wait times out again";
    EXPECT_TRUE(stack.SignalAck(7));
    stack.m_ackTimeout = 5000;
    const auto late = Clock::now();
    EXPECT_TRUE(stack.WaitForAck());
    EXPECT_LT(MillisecondsSince(late), 5000) << "no sleep once acknowledged";
    stack.ReleaseAckNotification();

    EXPECT_FALSE(stack.SignalAck(7)) << "released: nobody waits";
    EXPECT_FALSE(stack.WaitForAck()) << "not armed";
    ASSERT_TRUE(stack.initAckNotification(7));
    stack.m_ackTimeout = 0;
    EXPECT_FALSE(stack.WaitForAck()) << "a new arming starts unacknowledged";
    stack.ReleaseAckNotification();
}
