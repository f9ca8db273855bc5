#pragma once
// How many notifications one observer received since the last reset.
#include <atomic>
#include <cstdint>

#include "instruments/transport/runtime/internal_stats.h"

class Observer;

class ObserverStats : public InternalStats {
public:
    explicit ObserverStats(const Observer& owner) : owner_(owner), making_thread_(__builtin_thread_pointer()) {}

    bool HasActivity() const override { return GetRefreshCount() != 0; }
    // Counts from here on: what was counted so far becomes the baseline.
    void Reset() override { baseline_.store(Counted(), std::memory_order_relaxed); }
    // The observer's class name, then its refresh count.
    void Dump(CConsole& console) const override;

    // The thread that made the observer keeps a count that it alone writes,
    // without a locked instruction at every notification; other threads
    // share a second one.
    void CountRefresh() {
        if (__builtin_thread_pointer() == making_thread_) {
            own_count_.store(own_count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            return;
        }
        shared_count_.fetch_add(1, std::memory_order_relaxed);
    }
    std::int32_t GetRefreshCount() const {
        return static_cast<std::int32_t>(Counted() - baseline_.load(std::memory_order_relaxed));
    }

private:
    std::uint32_t Counted() const {
        return own_count_.load(std::memory_order_relaxed) + shared_count_.load(std::memory_order_relaxed);
    }

    const Observer& owner_;
    const void* const making_thread_;
    // Counts wrap as 32-bit values do.
    std::atomic<std::uint32_t> own_count_{0};
    std::atomic<std::uint32_t> shared_count_{0};
    std::atomic<std::uint32_t> baseline_{0};
};
