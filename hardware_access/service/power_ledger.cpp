/*
 * Keeps balances in one flat vector, with an entry for each combination of caller, kind and module
 * identifier, found by linear search. Add and Subtract work on magnitudes and erase an entry whose
 * four amounts are all zero, so an entry's presence means that something is held; HeldBy and
 * HeldByAnother rest on that rule. The class takes no lock, so its callers must not change it from
 * two threads at once.
 */
#include "hardware_access/service/power_ledger.h"

#include <algorithm>
#include <cstdlib>

using quor::com::CallerIdentity;

namespace {

// A template, so that the const and the non-const Find share one search and cannot drift apart.
template <class Holdings>
auto FindIn(Holdings& holdings, const CallerIdentity& caller, CPowerLedger::Kind kind, USHORT module_id) {
    return std::find_if(holdings.begin(), holdings.end(), [&](const CPowerLedger::Holding& h) {
        return h.holder == caller && h.kind == kind && h.module_id == module_id;
    });
}

}  // namespace

std::vector<CPowerLedger::Holding>::iterator CPowerLedger::Find(const CallerIdentity& caller, Kind kind,
                                                                USHORT module_id) {
    return FindIn(holdings_, caller, kind, module_id);
}

std::vector<CPowerLedger::Holding>::const_iterator CPowerLedger::Find(const CallerIdentity& caller, Kind kind,
                                                                      USHORT module_id) const {
    return FindIn(holdings_, caller, kind, module_id);
}

bool CPowerLedger::HeldBy(const CallerIdentity& caller, Kind kind, USHORT module_id) const {
    return Find(caller, kind, module_id) != holdings_.end();
}

bool CPowerLedger::HeldByAnother(const CallerIdentity& caller, Kind kind, USHORT module_id) const {
    return std::any_of(holdings_.begin(), holdings_.end(), [&](const Holding& h) {
        return !(h.holder == caller) && h.kind == kind && h.module_id == module_id;
    });
}

bool CPowerLedger::Covers(const CallerIdentity& caller, Kind kind, USHORT module_id, const Amounts& amounts) const {
    const auto found = Find(caller, kind, module_id);
    if (found == holdings_.end()) return false;
    // One short rail refuses the whole request: a holding of {500, 0, 0, 0} covers {-200, 0, 0, 0}
    // but not {100, 1, 0, 0}. A caller without an entry was refused above, even for zero amounts.
    for (size_t i = 0; i < amounts.size(); ++i)
        if (std::llabs(amounts[i]) > found->amounts[i]) return false;
    return true;
}

void CPowerLedger::Add(const CallerIdentity& caller, Kind kind, USHORT module_id, const Amounts& amounts) {
    auto found = Find(caller, kind, module_id);
    if (found == holdings_.end()) found = holdings_.insert(holdings_.end(), Holding{caller, kind, module_id, {}});
    for (size_t i = 0; i < amounts.size(); ++i) found->amounts[i] += std::llabs(amounts[i]);
    // Adding only zeros for a new caller makes an entry above, which must go again here.
    if (found->amounts == Amounts{}) holdings_.erase(found);
}

void CPowerLedger::Subtract(const CallerIdentity& caller, Kind kind, USHORT module_id, const Amounts& amounts) {
    const auto found = Find(caller, kind, module_id);
    if (found == holdings_.end()) return;
    // Held 300 and asked 500, a rail gives up 300 and stays at 0.
    for (size_t i = 0; i < amounts.size(); ++i)
        found->amounts[i] -= std::min<std::int64_t>(found->amounts[i], std::llabs(amounts[i]));
    if (found->amounts == Amounts{}) holdings_.erase(found);
}

std::vector<CPowerLedger::Holding> CPowerLedger::TakeHeldBy(const CallerIdentity& caller) {
    std::vector<Holding> taken;
    // The predicate also collects: each match is copied before the vector drops it.
    std::erase_if(holdings_, [&](const Holding& h) {
        if (!(h.holder == caller)) return false;
        taken.push_back(h);
        return true;
    });
    return taken;
}
