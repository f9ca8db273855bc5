#pragma once
// The clock on which the model's fixed waits run (the watch cycle, the
// backplane's settling time). The service runs on the system clock; tests
// give the model a clock they advance themselves.
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <set>

#include "platform/win/wintypes.h"

class CModelClock {
public:
    virtual ~CModelClock() = default;
    virtual void Sleep(DWORD milliseconds) = 0;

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
    bool WaitForSleepers(int count, std::chrono::milliseconds bound = std::chrono::seconds(5));
    unsigned long long Now() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    unsigned long long now_ = 0;
    // The deadlines of the threads still asleep.
    std::multiset<unsigned long long> deadlines_;
};
