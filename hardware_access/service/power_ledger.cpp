#include "hardware_access/service/power_ledger.h"

#include <algorithm>

using quor::com::CallerIdentity;

std::vector<CPowerLedger::Holding>::iterator CPowerLedger::Find(const CallerIdentity& caller, Kind kind,
                                                                USHORT module_id) {
    return std::find_if(holdings_.begin(), holdings_.end(), [&](const Holding& h) {
        return h.holder == caller && h.kind == kind && h.module_id == module_id;
    });
}

bool CPowerLedger::HeldBy(const CallerIdentity& caller, Kind kind, USHORT module_id) const {
    return std::any_of(holdings_.begin(), holdings_.end(), [&](const Holding& h) {
        return h.holder == caller && h.kind == kind && h.module_id == module_id;
    });
}

bool CPowerLedger::HeldByAnother(const CallerIdentity& caller, Kind kind, USHORT module_id) const {
    return std::any_of(holdings_.begin(), holdings_.end(), [&](const Holding& h) {
        return !(h.holder == caller) && h.kind == kind && h.module_id == module_id;
    });
}

void CPowerLedger::Add(const CallerIdentity& caller, Kind kind, USHORT module_id, const Amounts& amounts) {
    auto found = Find(caller, kind, module_id);
    if (found == holdings_.end()) found = holdings_.insert(holdings_.end(), Holding{caller, kind, module_id, {}});
    for (size_t i = 0; i < amounts.size(); ++i) found->amounts[i] += amounts[i];
    if (found->amounts == Amounts{}) holdings_.erase(found);
}

void CPowerLedger::Subtract(const CallerIdentity& caller, Kind kind, USHORT module_id, const Amounts& amounts) {
    Amounts negated{};
    for (size_t i = 0; i < amounts.size(); ++i) negated[i] = -amounts[i];
    Add(caller, kind, module_id, negated);
}

std::vector<CPowerLedger::Holding> CPowerLedger::TakeHeldBy(const CallerIdentity& caller) {
    std::vector<Holding> taken;
    std::erase_if(holdings_, [&](const Holding& h) {
        if (!(h.holder == caller)) return false;
        taken.push_back(h);
        return true;
    });
    return taken;
}
