/*
 * Tells the debug console whether any of an object's counters is nonzero, clears them, and prints
 * them with the object's key, flags, state and observers. The counters are read and cleared one at
 * a time without a lock, so counts made meanwhile may or may not show in a report or survive a
 * reset.
 */
#include "instruments/transport/database/db_object_stats.h"

#include <cstdio>
#include <string>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/runtime/console.h"

namespace {

const char* StateWord(std::uint32_t state) {
    static const char* const words[] = {"UNSUPPORTED", "UNAPPLICABLE", "READ_ONLY", "EDITABLE", "PENDING"};
    return state < std::size(words) ? words[state] : "???";
}

}  // namespace

bool DbObjectStats::HasActivity() const {
    for (const auto& counter : counters_)
        if (counter.load(std::memory_order_relaxed) != 0) return true;
    return false;
}

void DbObjectStats::Reset() {
    for (auto& counter : counters_) counter.store(0, std::memory_order_relaxed);
}

void DbObjectStats::Dump(CConsole& console) const {
    std::string flags;
    if (owner_.IsOwner()) flags += 'O';
    if (owner_.GetVisibility() > 0) flags += 'V';
    if (owner_.GetAutoUpdate()) flags += 'A';
    console.Printf(0, "%s  Flags: %s   State: %s", owner_.GetIdentifier().GetFullName().c_str(), flags.c_str(),
                   StateWord(owner_.GetState()));
    // In the order of the Counter enum, whose values index this table.
    static const char* const labels[kCounters] = {
        "  Update:                 %5i", "  Serialize:              %5i", "  DeserializeAndRefresh:  %5i",
        "  Send:                   %5i", "  notifyClientOfChanges:  %5i",
    };
    for (int i = 0; i < kCounters; ++i)
        console.Printf(0, labels[i], static_cast<int>(Get(static_cast<Counter>(i))));

    std::string observers = "      Observers    ";
    const BYTE mask = owner_.GetObserverMask();
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (!(mask & (1u << bit))) continue;
        char group[32];
        // Bit 4 with three observers gives 0x10:3, padded on the right so that the groups line up.
        std::snprintf(group, sizeof group, "0x%-2x:%-4d  ", 1u << bit, static_cast<int>(owner_.GetObserverCount(bit)));
        observers += group;
    }
    observers += '\n';
    console.Printf(1, "%s", observers.c_str());
}
