// Reservation of modules, locking of units for removal (with the units
// chained behind a UNIT_TYPE_YV_36) and the modules' status.
#include "common/report_error/report_error.h"
#include "hardware_access/model/ha_system.h"

using namespace CindralLib;

// Collects the units on the same link whose key is greater than that of `h`. The result is empty
// for an unknown unit and for every type but UNIT_TYPE_YV_36, so callers can loop over it without
// asking for the type.
std::vector<CHaUnit*> CHaSystem::ChainAfter(ULONG h) const {
    std::vector<CHaUnit*> later;
    const CHaUnit* head = GetUnit(h);
    CHaLink* link = GetLinkIfPresent(h);
    if (!head || !link || head->GetUnitType() != UNIT_TYPE_YV_36) return later;
    for (ULONG u = 0; u < link->GetUnitCount(); ++u) {
        CHaUnit* other = link->GetUnitByIndex(u);
        // The strict comparison leaves out the head unit itself.
        if (UnitKey(other->GetAddress()) > UnitKey(h)) later.push_back(other);
    }
    return later;
}

// Only RES_STS_IN_USE counts: modules already locked for removal do not stand in the way, and a
// unit without modules is free.
bool CHaSystem::HasModuleInUse(const CHaUnit& unit) {
    for (ULONG m = 0; m < unit.GetModuleCount(); ++m)
        if (unit.GetModuleByIndex(m)->GetReservationStatus() == RES_STS_IN_USE) return true;
    return false;
}

// An unknown handle gives false. The unit's own status is not asked, so a unit that is already
// locked can be reserved again.
bool CHaSystem::CanReserveUnit(ULONG h) const {
    const CHaUnit* unit = GetUnit(h);
    if (!unit || HasModuleInUse(*unit)) return false;
    for (const CHaUnit* later : ChainAfter(h))
        if (HasModuleInUse(*later)) return false;
    return true;
}

namespace {
// Overwrites whatever status a module has; ReserveUnit makes sure beforehand that none is in use.
void LockModules(CHaUnit& unit) {
    for (ULONG m = 0; m < unit.GetModuleCount(); ++m)
        unit.GetModuleByIndex(m)->SetReservationStatus(RES_STS_LOCKED_FOR_REMOVAL);
}
}  // namespace

void CHaSystem::ReserveUnit(ULONG h) {
    // The whole chain is checked before anything is locked, so a refusal leaves every status
    // unchanged.
    if (!CanReserveUnit(h)) QuorReportError::RaiseError(E_FAIL);
    CHaUnit* unit = GetUnit(h);
    unit->SetReservationStatus(RES_STS_LOCKED_FOR_REMOVAL);
    LockModules(*unit);
    for (CHaUnit* later : ChainAfter(h)) {
        LockModules(*later);
        later->SetReservationStatus(RES_STS_LOCKED_FOR_REMOVAL);
    }
    if (unit->GetUnitType() != UNIT_TYPE_VIRTUAL) return;
    // A virtual unit leaves the tree at once, from the inside outwards. The event comes last and
    // carries the handle, as `unit` must not be used once the unit is removed.
    RemoveUnitWithModules(unit);
    RemoveUnit(h);
    RemoveLink(h);
    RemoveCard(h);
    Fire(kUnitRemovedEvent, h);
}

void CHaSystem::GetUnitReservationStatus(ULONG h, EReservationStatus* status) const {
    ValidateUnitHandle(h);
    const CHaUnit* unit = GetUnit(h);
    EReservationStatus result = unit->GetReservationStatus();
    // A module in use turns only an available unit into one in use; a locked unit stays locked. A
    // module in use further down the chain overrides either status.
    if (result == RES_STS_AVAILABLE && HasModuleInUse(*unit)) result = RES_STS_IN_USE;
    for (const CHaUnit* later : ChainAfter(h))
        if (HasModuleInUse(*later)) result = RES_STS_IN_USE;
    *status = result;
}

bool CHaSystem::IsModuleAvailable(ULONG h) const {
    const CHaModule* module = GetModule(h);
    return module && module->GetReservationStatus() == RES_STS_AVAILABLE;
}

void CHaSystem::ReserveModule(ULONG h, EReservationStatus status) {
    // The range check relies on RES_STS_AVAILABLE being the lowest and RES_STS_LOCKED_FOR_REMOVAL
    // the highest value of the enumeration.
    if (status < RES_STS_AVAILABLE || status > RES_STS_LOCKED_FOR_REMOVAL) QuorReportError::RaiseError(E_INVALIDARG);
    if (!IsModuleAvailable(h)) QuorReportError::RaiseError(E_FAIL);
    CHaModule* module = GetModule(h);
    module->SetReservationStatus(status);
    // Locking a virtual module removes it immediately, so `module` is not touched after this
    // block.
    if (module->GetModuleType() == MODULE_TYPE_VIRTUAL && status == RES_STS_LOCKED_FOR_REMOVAL) {
        RemoveModuleFromUnit(h);
        Fire(kModuleRemovedEvent, h);
    }
}

void CHaSystem::ReleaseModule(ULONG h) {
    ValidateModuleHandle(h);
    CHaModule* module = GetModule(h);
    // A module in use can be released in any case, a locked one only while its unit is not locked
    // too. Releasing an available module is an error.
    switch (module->GetReservationStatus()) {
        case RES_STS_IN_USE:
            break;
        case RES_STS_LOCKED_FOR_REMOVAL:
            if (GetUnit(h)->GetReservationStatus() == RES_STS_LOCKED_FOR_REMOVAL) QuorReportError::RaiseError(E_FAIL);
            break;
        default:
            QuorReportError::RaiseError(E_FAIL);
    }
    module->SetReservationStatus(RES_STS_AVAILABLE);
}

void CHaSystem::GetModuleReservationStatus(ULONG h, EReservationStatus* status) const {
    ValidateModuleHandle(h);
    *status = GetModule(h)->GetReservationStatus();
}

void CHaSystem::SetModuleStatus(ULONG h, EModuleStatus status) {
    ValidateModuleHandle(h);
    GetModule(h)->SetModuleStatus(status);
}

void CHaSystem::GetModuleStatus(ULONG h, EModuleStatus* status) const {
    ValidateModuleHandle(h);
    *status = GetModule(h)->GetModuleStatus();
}
