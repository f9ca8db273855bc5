/*
 * Forwards each power call to the owning CKeldrin with the account number put in front. The owner
 * is a plain pointer that Detach can clear, so calls take the gate's pass first and answer
 * E_UNEXPECTED without a pass or an owner.
 */
#include "hardware_access/service/module_reserve_energy.h"

#include "hardware_access/service/keldrin.h"

void CModuleReserveEnergy::SetAccount(LONG account) {
    account_ = account;
    has_account_ = true;
}

void CModuleReserveEnergy::FinalRelease() {
    const CModelGate::Pass pass(gate_.get());
    if (!pass) return;
    // The exchange clears the pointer as it reads it, so the owner is told at most once.
    if (CKeldrin* owner = owner_.exchange(nullptr)) owner->EnergyObjectGone(this);
}

template <class Call>
HRESULT CModuleReserveEnergy::ThroughOwner(Call call) {
    const CModelGate::Pass pass(gate_.get());
    // Read once into a local: a Detach between the test and the call can't turn it null.
    CKeldrin* owner = owner_;
    return pass && owner ? call(owner) : E_UNEXPECTED;
}

HRESULT CModuleReserveEnergy::ReservePower(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) {
    return ThroughOwner(
        [&](CKeldrin* owner) { return owner->ReserveModulePower(account_, vcc3, vcc5, vcc12P, vcc12N); });
}

HRESULT CModuleReserveEnergy::ReleasePower(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) {
    return ThroughOwner(
        [&](CKeldrin* owner) { return owner->ReleaseModulePower(account_, vcc3, vcc5, vcc12P, vcc12N); });
}

HRESULT CModuleReserveEnergy::put_PowerThreshold(LONG watts) {
    return ThroughOwner([&](CKeldrin* owner) { return owner->SetModulePowerThreshold(account_, watts); });
}
