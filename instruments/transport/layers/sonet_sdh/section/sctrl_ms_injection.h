#pragma once
// The controller of the multiplex section's injection: B2 and MS-REI
// errors, MS-AIS and MS-RDI alarms, and the automated error rate capped
// by what the line carries of the chosen error.
#include "instruments/transport/database/state/sctrl_app_injection.h"

class DbMsInjection;

class SCtrlMsInjection : public SCtrlAppInjection {
public:
    SCtrlMsInjection(DbMsInjection& injection, DbAppParamBase& parameters);

    // The valid types, then the defaults, sent.
    void ResetAndUpdate() override;

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    DbMsInjection& ms_;
};
