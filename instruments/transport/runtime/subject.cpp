#include "instruments/transport/runtime/subject.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <memory>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/runtime/trace.h"

namespace {

// Deliveries announce themselves and look for waiting Unregister calls on
// every observer; Unregister runs rarely. So the full fence that orders a
// delivery's store before its next load is paid by Unregister alone, as a
// process-wide barrier, wherever the kernel offers one. The thread
// sanitizer cannot see the barrier's ordering: under it both sides are
// sequentially consistent atomics, the protocol the barrier stands in for.
bool register_process_barrier() {
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
    return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#endif
}

// Decided once, before the first delivery or Unregister of the process
// reads it, so both sides always agree.
bool asymmetric() {
    static const bool registered = register_process_barrier();
    return registered;
}

// A delivery's side: a store, then a load that must not pass it.
void announce(std::atomic<Observer*>& current, Observer* observer, bool fenced_elsewhere = asymmetric()) {
    if (fenced_elsewhere) {
        current.store(observer, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
        current.store(observer);
    }
}

// Unregister's side: after it, every delivery either sees what Unregister
// stored before, or Unregister sees what the delivery stored. Without the
// barrier both sides' accesses are sequentially consistent, which suffices.
// The process is registered, so the call cannot be refused.
void process_wide_fence() {
    if (asymmetric()) syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

}  // namespace

void Subject::WakeWaitingUnregisters(bool fenced_elsewhere) {
    if (waiting_unregisters_.load(fenced_elsewhere ? std::memory_order_relaxed : std::memory_order_seq_cst) != 0) {
        deliveries_ended_.fetch_add(1);
        deliveries_ended_.notify_all();
    }
}

// The registry as Notify found it: on the stack for small registries, one
// allocation otherwise.
class Subject::Snapshot {
public:
    explicit Snapshot(std::span<const Entry> registry) : size_(registry.size()) {
        if (size_ > kInline) {
            heap_ = std::make_unique<Entry[]>(size_);
            data_ = heap_.get();
        }
        std::copy(registry.begin(), registry.end(), data_);
    }
    const Entry* begin() const { return data_; }
    const Entry* end() const { return data_ + size_; }

private:
    static constexpr std::size_t kInline = 16;
    Entry local_[kInline];
    std::unique_ptr<Entry[]> heap_;
    Entry* data_ = local_;
    std::size_t size_;
};

// One Notify in progress, on its caller's stack: the observer it is
// delivering to, if any, for Unregister to see.
struct Subject::Notification {
    std::thread::id thread;
    std::atomic<Observer*> current{nullptr};
    Notification* next = nullptr;
};

class Subject::NotificationsLock {
public:
    explicit NotificationsLock(const Subject& subject) : flag_(subject.notifications_lock_) {
        while (flag_.exchange(true, std::memory_order_acquire))
            while (flag_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    ~NotificationsLock() { flag_.store(false, std::memory_order_release); }
    NotificationsLock(const NotificationsLock&) = delete;
    NotificationsLock& operator=(const NotificationsLock&) = delete;

private:
    std::atomic<bool>& flag_;
};

// Unlinks the notification however Notify ends, exceptions included.
class Subject::NotificationScope {
public:
    NotificationScope(Subject& subject, Notification& notification) : subject_(subject), notification_(notification) {}
    ~NotificationScope() {
        announce(notification_.current, nullptr);
        subject_.WakeWaitingUnregisters(asymmetric());
        NotificationsLock hold(subject_);
        Notification* first = subject_.notifications_.load(std::memory_order_relaxed);
        if (first == &notification_) {
            subject_.notifications_.store(notification_.next, std::memory_order_release);
            return;
        }
        for (Notification* n = first; n != nullptr; n = n->next) {
            if (n->next == &notification_) {
                n->next = notification_.next;
                break;
            }
        }
    }
    NotificationScope(const NotificationScope&) = delete;
    NotificationScope& operator=(const NotificationScope&) = delete;

private:
    Subject& subject_;
    Notification& notification_;
};

Subject::Subject() { asymmetric(); }

Subject::~Subject() = default;

// Called under the registry lock, under which every notification lists
// itself: none listed means none has begun and not yet ended.
bool Subject::IsNotifiedElsewhere(std::thread::id self) const {
    if (notifications_.load(std::memory_order_acquire) == nullptr) return false;
    NotificationsLock hold(*this);
    for (const Notification* n = notifications_.load(std::memory_order_relaxed); n != nullptr; n = n->next)
        if (n->thread != self) return true;
    return false;
}

bool Subject::IsDeliveredElsewhere(const Observer* observer, std::thread::id self) const {
    NotificationsLock hold(*this);
    for (const Notification* n = notifications_.load(std::memory_order_relaxed); n != nullptr; n = n->next)
        if (n->thread != self && n->current.load() == observer) return true;
    return false;
}

// Only the mask's own bits can change, in their counts and in the summary.
// Inline: each registration and removal makes one such step.
inline void Subject::CountMask(BYTE mask, int step) {
    unsigned summary = summary_.load(std::memory_order_relaxed);
    for (unsigned bits = mask; bits != 0; bits &= bits - 1) {
        const unsigned bit = static_cast<unsigned>(std::countr_zero(bits));
        const WORD count = static_cast<WORD>(counts_[bit].load(std::memory_order_relaxed) + step);
        counts_[bit].store(count, std::memory_order_relaxed);
        summary = count != 0 ? summary | (1u << bit) : summary & ~(1u << bit);
    }
    summary_.store(static_cast<BYTE>(summary), std::memory_order_relaxed);
}

void Subject::Register(Observer* observer, BYTE type_mask) {
    if (type_mask == 0) throw ExceptionUnexpectedFailure("Must specify an observer type", ".\\Src\\Subject", 105);
    if (observer == nullptr) return;
    {
        std::lock_guard hold(lock_);
        if (registry_.Insert(observer, type_mask)) {
            CountMask(type_mask, +1);
            return;
        }
    }
    TraceError("Subject::Register() observer already registered");
}

// Either Notify sees the removal before it delivers, or this sees the
// delivery: the removal and the count of waiting calls are stored, then
// fenced against every notification of this subject on another thread, then
// the deliveries read.
void Subject::Unregister(Observer* observer) {
    std::unique_lock hold(lock_);
    BYTE mask = 0;
    if (registry_.Remove(observer, mask)) {
        CountMask(mask, -1);
        removals_.fetch_add(1);
    }
    // A delivery already under way on another thread finishes before we
    // return. With no notification of this subject on another thread there
    // is none, and none can start while we hold the lock, for a
    // notification enters itself under it; with none at all, the thread
    // need not even be asked.
    if (notifications_.load(std::memory_order_acquire) == nullptr) return;
    const std::thread::id self = std::this_thread::get_id();
    if (IsNotifiedElsewhere(self)) {
        waiting_unregisters_.fetch_add(1);
        process_wide_fence();
        for (;;) {
            const std::uint32_t seen = deliveries_ended_.load();
            if (!IsDeliveredElsewhere(observer, self)) break;
            hold.unlock();
            deliveries_ended_.wait(seen);
            hold.lock();
        }
        waiting_unregisters_.fetch_sub(1);
    }
}

std::size_t Subject::Notify(Argument* argument, BYTE type_mask) {
    if (type_mask == 0) return 0;
    Notification notification;
    notification.thread = std::this_thread::get_id();
    std::unique_lock hold(lock_);
    const std::uint64_t removals = removals_.load();
    Snapshot copy(registry_.Entries());
    {
        NotificationsLock hold(*this);
        notification.next = notifications_.load(std::memory_order_relaxed);
        notifications_.store(&notification, std::memory_order_release);
    }
    hold.unlock();
    NotificationScope scope(*this, notification);

    const bool fenced_elsewhere = asymmetric();
    std::size_t told = 0;
    for (const Entry& entry : copy) {
        if ((entry.mask & type_mask) == 0) continue;
        announce(notification.current, entry.observer, fenced_elsewhere);
        // Removed since the copy: Unregister has returned, or waits for us.
        if (removals_.load(fenced_elsewhere ? std::memory_order_relaxed : std::memory_order_seq_cst) != removals) {
            std::lock_guard again(lock_);
            if (!registry_.Contains(entry.observer)) {
                announce(notification.current, nullptr, fenced_elsewhere);
                WakeWaitingUnregisters(fenced_elsewhere);
                continue;
            }
        }
        entry.observer->Notify(this, argument);
        ++told;
        announce(notification.current, nullptr, fenced_elsewhere);
        WakeWaitingUnregisters(fenced_elsewhere);
    }
    return told;
}

WORD Subject::GetObserverCount(unsigned bit) const {
    return bit > 7 ? 0 : counts_[bit].load(std::memory_order_relaxed);
}

std::vector<Observer*> Subject::GetObservers() const {
    std::lock_guard hold(lock_);
    std::vector<Observer*> observers;
    for (const Entry& entry : registry_.Entries()) observers.push_back(entry.observer);
    return observers;
}

BYTE Subject::GetObserverMask() const { return summary_.load(std::memory_order_relaxed); }
