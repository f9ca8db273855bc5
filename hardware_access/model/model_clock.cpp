/*
 * Puts the calling thread to sleep in real time or on a manual clock that another thread advances.
 * Manual sleepers, Advance and WaitForSleepers share one mutex and one condition variable, and a
 * woken waiter tests its own condition again.
 */
#include "hardware_access/model/model_clock.h"

#include <thread>

namespace {

class CSystemClock : public CModelClock {
public:
    void Sleep(DWORD milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

}  // namespace

CModelClock& CModelClock::System() {
    static CSystemClock clock;
    return clock;
}

void CManualClock::Sleep(DWORD milliseconds) {
    std::unique_lock lock(mutex_);
    const unsigned long long deadline = now_ + milliseconds;
    if (deadline == now_) return;
    // Filed and announced before blocking, so that WaitForSleepers can see this sleeper and its
    // caller can then advance the time.
    deadlines_.insert(deadline);
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= deadline; });
}

void CManualClock::Advance(DWORD milliseconds) {
    std::lock_guard lock(mutex_);
    now_ += milliseconds;
    // A woken sleeper no longer counts, even before it runs again.
    deadlines_.erase(deadlines_.begin(), deadlines_.upper_bound(now_));
    changed_.notify_all();
}

bool CManualClock::WaitForSleepers(int count, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return int(deadlines_.size()) >= count; });
}

unsigned long long CManualClock::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}
