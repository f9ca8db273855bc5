#pragma once
// How often a database object was updated, written, applied from the peer,
// sent and notified, for the debug console.
#include <atomic>
#include <cstdint>

#include "instruments/transport/runtime/internal_stats.h"

class DbObject;

class DbObjectStats : public InternalStats {
public:
    enum Counter { Update, Serialize, DeserializeAndRefresh, Send, NotifyClientOfChanges, kCounters };

    explicit DbObjectStats(const DbObject& owner) : owner_(owner) {}

    bool HasActivity() const override;
    void Reset() override;
    // The object's key, flags and state, the five counters, then the count of
    // observers of each type it has.
    void Dump(CConsole& console) const override;

    void Count(Counter counter) { counters_[counter].fetch_add(1, std::memory_order_relaxed); }
    std::uint32_t Get(Counter counter) const { return counters_[counter].load(std::memory_order_relaxed); }

private:
    const DbObject& owner_;
    // Counted by whichever thread sends, applies or notifies.
    std::atomic<std::uint32_t> counters_[kCounters] = {};
};
