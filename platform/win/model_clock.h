#pragma once
// The clock on which fixed waits and time-outs run (the hardware model's
// watch cycle and settling time, the module link's acknowledgement waits and
// probe). Programs run on the system clock; tests give a clock they advance
// themselves, so that a time-out takes no real time.
#include <condition_variable>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>

#include "platform/win/wintypes.h"

class CModelClock {
public:
    virtual ~CModelClock() = default;
    virtual void Sleep(DWORD milliseconds) = 0;
    // Milliseconds on this clock.
    virtual unsigned long long Now() const = 0;
    // Waits on `changed`, with `lock` held, until `done()` holds (true) or
    // the clock reaches `deadline` (false). Whoever makes `done()` true
    // notifies `changed` under the lock.
    virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                           unsigned long long deadline, const std::function<bool()>& done) = 0;

    // The machine's own time; the clock the model takes unless given another.
    static CModelClock& System();
};

// A clock that stands still until it is advanced: a sleeper wakes once the
// clock has passed its deadline.
class CManualClock : public CModelClock {
public:
    void Sleep(DWORD milliseconds) override;
    void Advance(DWORD milliseconds);
    // Waits, at most `bound`, until `count` threads sleep on the clock.
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   unsigned long long deadline, const std::function<bool()>& done) override;
    // Waits, at most `bound`, until `count` threads sleep or wait on the clock.
    bool WaitForSleepers(int count, std::chrono::milliseconds bound = std::chrono::seconds(5));
    unsigned long long Now() const override;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    unsigned long long now_ = 0;
    // The deadlines of the threads still asleep.
    std::multiset<unsigned long long> deadlines_;
};
