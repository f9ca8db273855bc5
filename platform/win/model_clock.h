#pragma once
// The clock on which fixed waits and time-outs run: the hardware model's
// watch cycle and settling times, the module link's acknowledgement waits
// and probe, the server's waits for the module's reports. Programs run on
// the system clock; tests give a clock they advance themselves, so that a
// time-out takes no real time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

#include "platform/win/wintypes.h"

class CModelClock {
public:
    virtual ~CModelClock() = default;
    virtual void Sleep(DWORD milliseconds) = 0;
    // Milliseconds on this clock (the machine's steady clock unless a clock
    // keeps its own time).
    virtual unsigned long long Now() const;
    // Waits on `changed` (notified under `mutex`, which the caller does not
    // hold) until `done` holds or `milliseconds` have passed on this clock;
    // the last answer of `done`.
    virtual bool WaitFor(std::mutex& mutex, std::condition_variable& changed, DWORD milliseconds,
                         const std::function<bool()>& done);
    // The same for a caller that holds `lock`, until `deadline` on this
    // clock; the lock is held again on return.
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   unsigned long long deadline, const std::function<bool()>& done);

    // The machine's own time; the clock a waiter takes unless given another.
    static CModelClock& System();
};

// A clock that stands still until it is advanced: a sleeper or waiter wakes
// once the clock has passed its deadline.
class CManualClock : public CModelClock {
public:
    void Sleep(DWORD milliseconds) override;
    bool WaitFor(std::mutex& mutex, std::condition_variable& changed, DWORD milliseconds,
                 const std::function<bool()>& done) override;
    void Advance(DWORD milliseconds);
    // Waits, at most `bound`, until `count` threads sleep or wait on the clock.
    bool WaitForSleepers(int count, std::chrono::milliseconds bound = std::chrono::seconds(5));
    unsigned long long Now() const override;

private:
    struct Waiter {
        unsigned long long deadline;
        std::mutex* mutex;
        std::condition_variable* changed;
        bool operator<(const Waiter& other) const { return deadline < other.deadline; }
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<unsigned long long> now_{0};
    // The deadlines of the threads still asleep, and the waiters not yet due.
    std::multiset<unsigned long long> deadlines_;
    std::multiset<Waiter> waiters_;
};
