// The network model's energy methods: power reserved under a module
// identifier (IReserveEnergy, IReserveVPower), the module energy accounts
// (IModuleEnergy and the internal operations that its objects call), and
// the ownership of reserved power by the caller that reserved it.
#include <algorithm>
#include <limits>
#include <string>

#include "hardware_access/service/keldrin.h"
#include "hardware_access/service/module_reserve_energy.h"
#include "outside/power_manager/power_manager.h"

using quor::com::CallerIdentity;
using Hold = quor::win::CriticalSectionLock;
using Kind = CPowerLedger::Kind;

namespace {

// The power manager's own refusal, told apart from a code of the same
// value from anyone else.
bool IsPowerManagerRefusal(const _com_error& e) {
    if (e.Error() != OSTRAN_E_NO_POWER) return false;
    const _bstr_t text = e.Source();
    const OLECHAR* source = text;
    return source && std::u16string_view(source).find(PowerMng::kPowerMngSource) != std::u16string_view::npos;
}

template <class T>
T Step(std::int64_t& left) {
    const auto step = std::clamp<std::int64_t>(left, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    left -= step;
    return T(step);
}

// Releases what a holding still amounts to, in steps that the power
// manager's arguments can carry.
void GiveBack(CHaSystem& system, CPowerLedger::Holding held) {
    CPowerLedger::Amounts& left = held.amounts;
    while (left != CPowerLedger::Amounts{}) {
        if (held.kind == Kind::VPower) {
            system.ReleaseVPower(held.module_id, Step<LONG>(left[0]));
            continue;
        }
        const SHORT vcc3 = Step<SHORT>(left[0]);
        const SHORT vcc5 = Step<SHORT>(left[1]);
        const SHORT vcc12p = Step<SHORT>(left[2]);
        const SHORT vcc12n = Step<SHORT>(left[3]);
        system.ReleasePower(held.module_id, vcc3, vcc5, vcc12p, vcc12n);
    }
}

}  // namespace

HRESULT CKeldrin::EnergyFrame(REFIID iid, bool refusal_is_ours, const std::function<void()>& body) {
    try {
        Hold hold(lock_);
        body();
        return S_OK;
    } catch (const _com_error& e) {
        if (refusal_is_ours && IsPowerManagerRefusal(e)) return ReportError(iid, OSTRAN_E_NO_POWER);
        return ComErrorToErrorInfo(clsid, iid, e);
    } catch (...) {
        return ReportError(iid, E_UNEXPECTED);
    }
}

// A caller releases at most what it holds, or what nobody holds; power
// that other callers, or the service for the older modules, hold is not its
// to give. A refusal changes nothing.
void CKeldrin::CheckMayRelease(Kind kind, USHORT module_id, const CallerIdentity& caller,
                               const CPowerLedger::Amounts& amounts) const {
    if (power_ledger_.HeldBy(caller, kind, module_id)) {
        if (!power_ledger_.Covers(caller, kind, module_id, amounts)) QuorReportError::RaiseError(E_ACCESSDENIED);
        return;
    }
    if (power_ledger_.HeldByAnother(caller, kind, module_id) ||
        (kind == Kind::Currents && system_.HoldsOldModulePower(module_id)))
        QuorReportError::RaiseError(E_ACCESSDENIED);
}

// ---- power under a module identifier ------------------------------------------------------

HRESULT CKeldrin::ReservePower(USHORT moduleId, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) {
    return EnergyFrame(IID_IReserveEnergy, true, [&] {
        system_.ReservePower(moduleId, vcc3, vcc5, vcc12P, vcc12N);
        // Without a power manager nothing was reserved.
        if (system_.GetPowerManager()) power_ledger_.Add(Caller(), Kind::Currents, moduleId, {vcc3, vcc5, vcc12P, vcc12N});
    });
}

HRESULT CKeldrin::ReleasePower(USHORT moduleId, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) {
    return EnergyFrame(IID_IReserveEnergy, false, [&] {
        const CallerIdentity caller = Caller();
        const CPowerLedger::Amounts amounts{vcc3, vcc5, vcc12P, vcc12N};
        CheckMayRelease(Kind::Currents, moduleId, caller, amounts);
        system_.ReleasePower(moduleId, vcc3, vcc5, vcc12P, vcc12N);
        power_ledger_.Subtract(caller, Kind::Currents, moduleId, amounts);
    });
}

HRESULT CKeldrin::ReserveVPower(USHORT moduleId, LONG lVPower) {
    return EnergyFrame(IID_IReserveVPower, true, [&] {
        system_.ReserveVPower(moduleId, lVPower);
        if (system_.GetPowerManager()) power_ledger_.Add(Caller(), Kind::VPower, moduleId, {lVPower, 0, 0, 0});
    });
}

HRESULT CKeldrin::ReleaseVPower(USHORT moduleId, LONG lVPower) {
    return EnergyFrame(IID_IReserveVPower, false, [&] {
        const CallerIdentity caller = Caller();
        const CPowerLedger::Amounts amounts{lVPower, 0, 0, 0};
        CheckMayRelease(Kind::VPower, moduleId, caller, amounts);
        system_.ReleaseVPower(moduleId, lVPower);
        power_ledger_.Subtract(caller, Kind::VPower, moduleId, amounts);
    });
}

void CKeldrin::ReleasePowerOf(const CallerIdentity& client) noexcept {
    Hold hold(lock_);
    for (const CPowerLedger::Holding& held : power_ledger_.TakeHeldBy(client)) {
        try {
            GiveBack(system_, held);
        } catch (...) {
            // What the power manager refuses to give back stays booked there.
        }
    }
}

// ---- module energy accounts ------------------------------------------------------------------

HRESULT CKeldrin::CreateModuleReserveEnergy(LONG card, LONG link, LONG unit, LONG slot, LONG slotQty,
                                            IModuleReserveEnergy** pVal) {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const REFIID iid = IModuleReserveEnergy::iid;
    Hold hold(lock_);
    CComPtr<CModuleReserveEnergy> made;
    const HRESULT created = CModuleReserveEnergy::CreateInstance(&made);
    if (FAILED(created)) return ReportError(iid, created);
    // A failed opening gives the object back without an account to close.
    const auto give_back = [&] {
        if (*pVal) (*pVal)->Release();
        *pVal = nullptr;
    };
    try {
        made->SetOwner(this, gate_);
        energy_objects_.insert(made.p);
        const HRESULT asked = made->QueryInterface(iid, reinterpret_cast<void**>(pVal));
        if (FAILED(asked)) return ReportError(iid, asked);
        made->SetAccount(system_.CreateModuleEnergy(card, link, unit, slot, slotQty));
        return S_OK;
    } catch (const _com_error& e) {
        give_back();
        return ComErrorToErrorInfo(clsid, iid, e);
    } catch (...) {
        give_back();
        return ReportError(iid, E_UNEXPECTED);
    }
}

HRESULT CKeldrin::CreateModuleEnergy(LONG card, LONG link, LONG unit, LONG slot, LONG slotQty, LONG* pId) {
    if (!pId) return E_POINTER;
    return EnergyFrame(IModuleReserveEnergy::iid, false,
                       [&] { *pId = system_.CreateModuleEnergy(card, link, unit, slot, slotQty); });
}

HRESULT CKeldrin::ReserveModulePower(LONG id, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) {
    return EnergyFrame(IModuleReserveEnergy::iid, false,
                       [&] { system_.ReserveModulePower(id, vcc3, vcc5, vcc12P, vcc12N); });
}

HRESULT CKeldrin::ReleaseModulePower(LONG id, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) {
    return EnergyFrame(IModuleReserveEnergy::iid, false,
                       [&] { system_.ReleaseModulePower(id, vcc3, vcc5, vcc12P, vcc12N); });
}

HRESULT CKeldrin::SetModulePowerThreshold(LONG id, LONG threshold) {
    return EnergyFrame(IModuleReserveEnergy::iid, false, [&] { system_.SetModulePowerThreshold(id, threshold); });
}

HRESULT CKeldrin::DeleteModuleEnergy(LONG id) {
    return EnergyFrame(IModuleReserveEnergy::iid, false, [&] { system_.DeleteModuleEnergy(id); });
}

void CKeldrin::EnergyObjectGone(CModuleReserveEnergy* object) {
    Hold hold(lock_);
    energy_objects_.erase(object);
    if (object->HasAccount()) DeleteModuleEnergy(object->GetAccount());
}

void CKeldrin::DetachEnergyObjects() noexcept {
    Hold hold(lock_);
    for (CModuleReserveEnergy* object : energy_objects_) object->Detach();
    energy_objects_.clear();
}
