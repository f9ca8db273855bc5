#pragma once
// Publish/subscribe by observer-type bits. A subject keeps its observers
// ordered by type mask (equal masks in registration order) and tells, on
// Notify, every observer whose mask shares a bit with the notification's.
//
// Each subject's lock guards its registry (subjects on different threads
// share nothing); it is never held while an observer runs, so an observer
// may register, unregister and notify from inside its Update. Once
// Unregister has returned, no delivery to that observer starts, and Unregister waits for a delivery that another
// thread is making, so the observer may be destroyed right after it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "instruments/transport/runtime/observer_list.h"
#include "platform/win/sync.h"
#include "platform/win/wintypes.h"

class Argument;
class Observer;

class Subject {
public:
    Subject();
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;
    // Frees the registry without telling the observers.
    virtual ~Subject();

    // `type_mask` 0 throws ExceptionUnexpectedFailure; an observer already
    // registered keeps its mask and the call is traced.
    virtual void Register(Observer* observer, BYTE type_mask);
    // An observer that is not registered is ignored.
    virtual void Unregister(Observer* observer);
    // The number of observers told: one removed before its turn is not. An
    // exception from an observer ends the notification and reaches the caller.
    virtual std::size_t Notify(Argument* argument, BYTE type_mask);

    // The number of observers whose mask has bit `bit` (0 to 7); 0 above 7.
    WORD GetObserverCount(unsigned bit) const;
    // Bit i set when some observer's mask has bit i.
    BYTE GetObserverMask() const;
    // The registered observers, in their notification order.
    std::vector<Observer*> GetObservers() const;

private:
    using Entry = ObserverList::Entry;
    class Snapshot;
    struct Notification;
    class NotificationScope;

    class NotificationsLock;
    // The registry's lock, held for a few steps at each change and each
    // notification's copy: one atomic operation each way while no one else
    // wants it; a thread that waits sleeps on the word (0 free, 1 held,
    // 2 held with sleepers).
    class RegistryLock {
    public:
        void lock() {
            int seen = 0;
            if (state_.compare_exchange_strong(seen, 1, std::memory_order_acquire)) return;
            if (seen != 2) seen = state_.exchange(2, std::memory_order_acquire);
            while (seen != 0) {
                state_.wait(2, std::memory_order_relaxed);
                seen = state_.exchange(2, std::memory_order_acquire);
            }
        }
        void unlock() {
            if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
        }

    private:
        std::atomic<int> state_{0};
    };

    bool IsNotifiedElsewhere(std::thread::id self) const;
    bool IsDeliveredElsewhere(const Observer* observer, std::thread::id self) const;
    void CountMask(BYTE mask, int step);
    void WakeWaitingUnregisters(bool fenced_elsewhere);

    // Never held while an observer runs, nor taken twice by one thread.
    mutable RegistryLock lock_;
    ObserverList registry_;
    // Those in progress, newest first, changed under their own lock; read
    // without it to learn that there are none.
    std::atomic<Notification*> notifications_{nullptr};
    std::atomic<std::uint64_t> removals_{0};  // changes only when an entry goes away
    // Written under the lock; read without it, as every reset's check asks.
    std::atomic<WORD> counts_[8] = {};
    // Written under the lock; read without it, as every notification asks.
    std::atomic<BYTE> summary_{0};
    // Held for a few steps along the notifications in progress only, so that
    // a notification ends without the observer lock.
    mutable std::atomic<bool> notifications_lock_{false};
    // Unregister calls waiting for a delivery of this subject, and the count
    // they wait on, bumped whenever a delivery ends while one waits.
    std::atomic<unsigned> waiting_unregisters_{0};
    std::atomic<std::uint32_t> deliveries_ended_{0};
};
