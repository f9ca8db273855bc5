#pragma once
// The measurement switch is editable while the receiver is reserved, else
// unapplicable; it follows the placement alone, ready or not.
#include "instruments/transport/layers/physical/sdt/db_sdt_app_param.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_injection_rx.h"
#include "instruments/transport/layers/physical/sdt/sctrl_sdt_base.h"

class SCtrlSdtInjectionRx : public SCtrlSdtBase<SCtrlInject> {
public:
    // Watches the placement (type 2).
    SCtrlSdtInjectionRx(DbSdtInjectionRx& injection, DbSdtAppParam& parameters);

    void Update(Subject* subject, Argument* argument) override;
    // Stopped, and sent.
    void ResetAndUpdate();

private:
    DbSdtInjectionRx& injection_;
};
