#pragma once
// "ModuleReserveEnergy": one module's energy account at the power manager,
// made only by the network model's CreateModuleReserveEnergy. Each method
// hands its values, after the account, to the network model and answers
// what it answers; the last release closes the account.
#include <atomic>

#include "hardware_access/service/model_gate.h"
#include "hardware_access/service/ostran_energy.h"
#include "platform/com/object.h"

class CKeldrin;

class CModuleReserveEnergy
    : public quor::com::ComObject<CModuleReserveEnergy, IModuleReserveEnergy, ISupportErrorInfo> {
public:
    static constexpr CLSID clsid = CLSID_ModuleReserveEnergy;

    // The owner is not counted: the network model outlives its accounts,
    // and detaches those still alive when it is dismantled; every call to
    // it passes its gate.
    void SetOwner(CKeldrin* owner, std::shared_ptr<CModelGate> gate) {
        gate_ = std::move(gate);
        owner_ = owner;
    }
    void Detach() { owner_ = nullptr; }
    void SetAccount(LONG account);
    LONG GetAccount() const { return account_; }
    bool HasAccount() const { return has_account_; }

    void FinalRelease();

    HRESULT ReservePower(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) override;
    HRESULT ReleasePower(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) override;
    HRESULT put_PowerThreshold(LONG watts) override;

private:
    template <class Call>
    HRESULT ThroughOwner(Call call);

    std::shared_ptr<CModelGate> gate_;
    std::atomic<CKeldrin*> owner_{nullptr};
    LONG account_ = 0;
    // Only an opened account is closed: a failed opening leaves none.
    bool has_account_ = false;
};
