#include "platform/win/model_clock.h"

#include <algorithm>
#include <thread>

namespace {

class CSystemClock : public CModelClock {
public:
    void Sleep(DWORD milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

}  // namespace

unsigned long long CModelClock::Now() const {
    return static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool CModelClock::WaitFor(std::mutex& mutex, std::condition_variable& changed, DWORD milliseconds,
                          const std::function<bool()>& done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
}

// The lock is let go while the clock takes the waiter in: a clock that is
// advanced takes its own lock before the waiter's.
bool CModelClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                            unsigned long long deadline, const std::function<bool()>& done) {
    if (done()) return true;
    const unsigned long long now = Now();
    if (now >= deadline) return false;
    const auto span = std::min<unsigned long long>(deadline - now, 0xFFFFFFFEULL);
    lock.unlock();
    WaitFor(*lock.mutex(), changed, static_cast<DWORD>(span), done);
    lock.lock();
    return done();
}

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
