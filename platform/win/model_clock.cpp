#include "platform/win/model_clock.h"

#include <thread>

namespace {

class CSystemClock : public CModelClock {
public:
    void Sleep(DWORD milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    unsigned long long Now() const override {
        return static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now().time_since_epoch())
                                                   .count());
    }
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, unsigned long long deadline,
                   const std::function<bool()>& done) override {
        const std::chrono::steady_clock::time_point until{std::chrono::milliseconds(deadline)};
        return changed.wait_until(lock, until, done);
    }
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

// The waiter's condition is notified by its own side only, not by Advance:
// it looks at the clock again every millisecond of real time.
bool CManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                             unsigned long long deadline, const std::function<bool()>& done) {
    {
        std::lock_guard hold(mutex_);
        deadlines_.insert(deadline);
        changed_.notify_all();
    }
    bool result = false;
    for (;;) {
        if (done()) {
            result = true;
            break;
        }
        if (Now() >= deadline) break;
        changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    std::lock_guard hold(mutex_);
    const auto left = deadlines_.find(deadline);
    if (left != deadlines_.end() && *left > now_) deadlines_.erase(left);
    return result;
}
