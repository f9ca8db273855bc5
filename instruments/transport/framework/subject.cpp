/*
 * Keeps observers sorted by type mask and tells them of events without holding a lock during the
 * call. One critical section shared by all subjects guards their registries, counts and lists of
 * running deliveries. Notify copies the registry under it, then takes it again briefly for each
 * matching observer to recheck the registration and record the delivery. Unregister removes the
 * entry, then waits until no other thread is still delivering to that observer from this subject.
 */
#include "instruments/transport/framework/subject.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "instruments/transport/framework/exceptions.h"
#include "instruments/transport/framework/observer.h"
#include "instruments/transport/framework/trace.h"
#include "platform/win/sync.h"

namespace {

// Made on first use and never destroyed: subjects may outlive static destruction.
CRITICAL_SECTION& observer_lock() {
    static CRITICAL_SECTION* lock = [] {
        auto* section = new CRITICAL_SECTION;
        InitializeCriticalSection(section);
        return section;
    }();
    return *lock;
}

// Bumped (under the lock) whenever a delivery ends while an Unregister waits.
std::atomic<std::uint32_t> g_deliveries_ended{0};
// A plain integer is enough, as it is read and changed only with the lock held.
unsigned g_waiting_unregisters = 0;

}  // namespace

// The registry as Notify found it: on the stack for small registries, one
// allocation otherwise.
class Subject::Snapshot {
public:
    explicit Snapshot(const std::vector<Entry>& registry) : size_(registry.size()) {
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
    // Points into the object itself for up to 16 entries, so a Snapshot must stay where it was
    // constructed.
    Entry* data_ = local_;
    std::size_t size_;
};

// Marks one delivery in progress for as long as the observer runs.
class Subject::DeliveryScope {
public:
    // The caller must hold the observer lock; the destructor takes it itself.
    DeliveryScope(Subject& subject, Observer* observer, std::thread::id thread)
        : subject_(subject), delivery_{observer, thread} {
        subject_.deliveries_.push_back(delivery_);
    }
    ~DeliveryScope() {
        quor::win::CriticalSectionLock hold(observer_lock());
        auto& list = subject_.deliveries_;
        auto found = std::find_if(list.rbegin(), list.rend(), [&](const Delivery& d) {
            return d.observer == delivery_.observer && d.thread == delivery_.thread;
        });
        // A reverse iterator's base() is one past its element: for a match at index 1,
        // found.base() is index 2 and std::next(found).base() is index 1, the one to erase.
        if (found != list.rend()) list.erase(std::next(found).base());
        if (g_waiting_unregisters != 0) {
            g_deliveries_ended.fetch_add(1);
            g_deliveries_ended.notify_all();
        }
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    Subject& subject_;
    Delivery delivery_;
};

Subject::Subject() { observer_lock(); }

Subject::~Subject() = default;

bool Subject::IsRegistered(const Observer* observer) const {
    return std::any_of(registry_.begin(), registry_.end(), [&](const Entry& e) { return e.observer == observer; });
}

bool Subject::IsDeliveredElsewhere(const Observer* observer, std::thread::id self) const {
    return std::any_of(deliveries_.begin(), deliveries_.end(),
                       [&](const Delivery& d) { return d.observer == observer && d.thread != self; });
}

// Rebuilds the summary from all eight counts, so a bit clears only when its last observer goes.
// With masks 0x05 and 0x04 registered the summary is 0x05; removing the first leaves 0x04. The
// caller holds the lock.
void Subject::CountMask(BYTE mask, int step) {
    summary_ = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
        if ((mask >> bit) & 1u) counts_[bit] = static_cast<WORD>(counts_[bit] + step);
        if (counts_[bit] != 0) summary_ = static_cast<BYTE>(summary_ | (1u << bit));
    }
}

void Subject::Register(Observer* observer, BYTE type_mask) {
    if (type_mask == 0) throw ExceptionUnexpectedFailure("Must specify an observer type", ".\\Src\\Subject", 105);
    if (observer == nullptr) return;
    {
        quor::win::CriticalSectionLock hold(observer_lock());
        if (!IsRegistered(observer)) {
            // Keeps the registry ascending by mask, with equal masks in order of registration: a
            // new 2 among 1, 2, 2, 4 goes just before the 4.
            auto after = std::upper_bound(registry_.begin(), registry_.end(), type_mask,
                                          [](BYTE mask, const Entry& e) { return mask < e.mask; });
            registry_.insert(after, Entry{type_mask, observer});
            CountMask(type_mask, +1);
            return;
        }
    }
    TraceError("Subject::Register() observer already registered");
}

// Do not call this while holding a lock that the observer's Notify needs, or both threads wait for
// each other.
void Subject::Unregister(Observer* observer) {
    CRITICAL_SECTION& lock = observer_lock();
    EnterCriticalSection(&lock);
    auto found =
        std::find_if(registry_.begin(), registry_.end(), [&](const Entry& e) { return e.observer == observer; });
    if (found != registry_.end()) {
        CountMask(found->mask, -1);
        registry_.erase(found);
        // Lets a running Notify see that its copy may be out of date, and skip the registry search
        // when nothing was removed.
        ++removals_;
    }
    // A delivery already under way on another thread finishes before we return.
    const std::thread::id self = std::this_thread::get_id();
    // Deliveries on the calling thread are left out, so an observer can unregister from inside its
    // own Notify without waiting for itself.
    while (IsDeliveredElsewhere(observer, self)) {
        // Read before the lock is released: a delivery that ends between the release and the wait
        // changes the counter, and the wait then returns at once.
        const std::uint32_t seen = g_deliveries_ended.load();
        ++g_waiting_unregisters;
        LeaveCriticalSection(&lock);
        g_deliveries_ended.wait(seen);
        EnterCriticalSection(&lock);
        --g_waiting_unregisters;
    }
    LeaveCriticalSection(&lock);
}

void Subject::Notify(Argument* argument, BYTE type_mask) {
    if (type_mask == 0) return;
    CRITICAL_SECTION& lock = observer_lock();
    EnterCriticalSection(&lock);
    const std::uint64_t removals = removals_;
    Snapshot copy(registry_);
    LeaveCriticalSection(&lock);

    const std::thread::id self = std::this_thread::get_id();
    for (const Entry& entry : copy) {
        if ((entry.mask & type_mask) == 0) continue;
        // Declared outside the locked block so that the delivery stays recorded until the observer
        // has returned.
        std::optional<DeliveryScope> scope;
        {
            quor::win::CriticalSectionLock hold(lock);
            // Removed since the copy: Unregister has returned, or is waiting for us.
            if (removals_ != removals && !IsRegistered(entry.observer)) continue;
            scope.emplace(*this, entry.observer, self);
        }
        // Called without the lock, so the observer may itself register, unregister or notify. One
        // registered meanwhile is not in the copy and first hears the next notification.
        entry.observer->Notify(this, argument);
    }
}

WORD Subject::GetObserverCount(unsigned bit) const {
    if (bit > 7) return 0;
    quor::win::CriticalSectionLock hold(observer_lock());
    return counts_[bit];
}

BYTE Subject::GetObserverMask() const {
    quor::win::CriticalSectionLock hold(observer_lock());
    return summary_;
}
