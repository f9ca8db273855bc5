#pragma once
// The controller of the receiver's APS switching mode: linear and ring.
#include "instruments/transport/database/state/sctrl_app_injection.h"

class DbMsOhInjectionRx;

class SCtrlMsOhInjectionRx : public SCtrlAppInjection {
public:
    SCtrlMsOhInjectionRx(DbMsOhInjectionRx& injection, DbAppParamBase& parameters);
    // The valid modes, then the defaults, sent.
    void ResetAndUpdate() override;

private:
    DbMsOhInjectionRx& mode_;
};
