#pragma once
// The controller of the pointer injection "PtrInjectionDbObject": supported
// by the pointer rule, then editable with the pointer range 0 to 782. A send
// locks every member read-only at once and marks the injection running on
// the host's copy of the transmit statistics; the lock holds, whatever else
// is notified meanwhile, until the module's statistics report the injection
// no longer running (any value but 1), or until a new join or mount attaches
// the controller again.
#include <string>

#include "instruments/transport/test_case/state/sctrl_inject.h"
#include "instruments/transport/layers/sonet_sdh/pointer/db_ptr_injection.h"
#include "instruments/transport/layers/sonet_sdh/pointer/db_ptr_statistic_tx.h"
#include "instruments/transport/layers/sonet_sdh/pointer/pointer_support.h"

class SCtrlPtrInjection : public SCtrlInject {
public:
    static constexpr std::uint16_t kPointerMaximum = 782;

    SCtrlPtrInjection(DbPtrInjection& injection, DbPtrStatisticTx& statistic, DbAppParamBase& parameters,
                      std::string name = "PtrInjectionDbObject");
    ~SCtrlPtrInjection() override;

    // Watches the placement, the injection and the statistics, makes the
    // statistics visible to the module, then evaluates.
    void AttachApplication(TestCaseHandler* application);
    void DetachApplication();
    // Evaluates at once; detaching waits for the next notification.
    void AttachChildAppParam(DbAppParamBase* child);
    void DetachChildAppParam();
    // The defaults, sent.
    void ResetAndUpdate();
    void ResetObjects() { ResetAndUpdate(); }

    void Update(Subject* subject, Argument* argument) override;
    DbObject* GetDbObject() override { return &injection_; }
    bool IsReady() override;
    bool IsSupported() override { return child_.IsSupported(parameters_); }
    bool IsApplicable() override { return true; }
    // Whether a send still holds the members read-only.
    bool IsLocked() const { return locked_; }

private:
    bool UpdateState();
    bool ApplyMemberStates(Subject* subject, Argument* argument);
    bool IsSend(Subject* subject, Argument* argument) const;

    DbPtrInjection& injection_;
    DbPtrStatisticTx& statistic_;
    DbAppParamBase& parameters_;
    TestCaseHandler* application_ = nullptr;
    PointerChild child_;
    bool locked_ = false;
    // The host's copy reads in progress by this controller's own send, not
    // yet by the module's report.
    bool marked_ = false;
};
