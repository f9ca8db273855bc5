#pragma once
// How many notifications one observer received since the last reset.
#include <atomic>
#include <cstdint>

#include "instruments/transport/framework/internal_stats.h"

class Observer;

class ObserverStats : public InternalStats {
public:
    explicit ObserverStats(const Observer& owner) : owner_(owner) {}

    bool HasActivity() const override { return refresh_count_.load(std::memory_order_relaxed) != 0; }
    void Reset() override { refresh_count_.store(0, std::memory_order_relaxed); }
    // The observer's class name, then its refresh count.
    void Dump(CConsole& console) const override;

    void CountRefresh() { refresh_count_.fetch_add(1, std::memory_order_relaxed); }
    std::int32_t GetRefreshCount() const { return refresh_count_.load(std::memory_order_relaxed); }

private:
    const Observer& owner_;
    // Observers may be told from several threads at once.
    std::atomic<std::int32_t> refresh_count_{0};
};
