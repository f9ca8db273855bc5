#include "platform/win/model_clock.h"

#include <thread>

namespace {

class CSystemClock : public CModelClock {
public:
    void Sleep(DWORD milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    bool WaitFor(std::mutex& mutex, std::condition_variable& changed, DWORD milliseconds,
                 const std::function<bool()>& done) override {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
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

// The waiter is known to the clock only while it waits, and never holds its
// own mutex while it takes the clock's: Advance takes them in that order.
bool CManualClock::WaitFor(std::mutex& mutex, std::condition_variable& changed, DWORD milliseconds,
                           const std::function<bool()>& done) {
    std::multiset<Waiter>::iterator entry;
    unsigned long long deadline = 0;
    {
        std::lock_guard clock_lock(mutex_);
        deadline = now_ + milliseconds;
        entry = waiters_.insert({deadline, &mutex, &changed});
        changed_.notify_all();
    }
    bool result = false;
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return (result = done()) || now_ >= deadline; });
    }
    std::lock_guard clock_lock(mutex_);
    waiters_.erase(entry);
    changed_.notify_all();
    return result;
}

void CManualClock::Advance(DWORD milliseconds) {
    std::lock_guard lock(mutex_);
    now_ += milliseconds;
    // A woken sleeper no longer counts, even before it runs again.
    deadlines_.erase(deadlines_.begin(), deadlines_.upper_bound(now_));
    for (const Waiter& waiter : waiters_) {
        if (waiter.deadline > now_) break;
        std::lock_guard waiter_lock(*waiter.mutex);
        waiter.changed->notify_all();
    }
    changed_.notify_all();
}

bool CManualClock::WaitForSleepers(int count, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] {
        const auto waiting = std::distance(waiters_.upper_bound({now_, nullptr, nullptr}), waiters_.end());
        return int(deadlines_.size() + static_cast<std::size_t>(waiting)) >= count;
    });
}

unsigned long long CManualClock::Now() const { return now_; }
