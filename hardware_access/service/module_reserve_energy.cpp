#include "hardware_access/service/module_reserve_energy.h"

#include "hardware_access/service/keldrin.h"

void CModuleReserveEnergy::SetAccount(LONG account) {
    account_ = account;
    has_account_ = true;
}

void CModuleReserveEnergy::FinalRelease() {
    if (CKeldrin* owner = owner_.exchange(nullptr)) owner->EnergyObjectGone(this);
}

HRESULT CModuleReserveEnergy::ReservePower(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) {
    CKeldrin* owner = owner_;
    return owner ? owner->ReserveModulePower(account_, vcc3, vcc5, vcc12P, vcc12N) : E_UNEXPECTED;
}

HRESULT CModuleReserveEnergy::ReleasePower(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) {
    CKeldrin* owner = owner_;
    return owner ? owner->ReleaseModulePower(account_, vcc3, vcc5, vcc12P, vcc12N) : E_UNEXPECTED;
}

HRESULT CModuleReserveEnergy::put_PowerThreshold(LONG watts) {
    CKeldrin* owner = owner_;
    return owner ? owner->SetModulePowerThreshold(account_, watts) : E_UNEXPECTED;
}
