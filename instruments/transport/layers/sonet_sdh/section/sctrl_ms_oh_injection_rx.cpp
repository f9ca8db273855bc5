/*
 * Gives the receiver's APS switching mode its two valid values, 0 and 1, at each reset.
 */
#include "instruments/transport/layers/sonet_sdh/section/sctrl_ms_oh_injection_rx.h"

#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_injection_rx.h"

SCtrlMsOhInjectionRx::SCtrlMsOhInjectionRx(DbMsOhInjectionRx& injection, DbAppParamBase& parameters)
    : SCtrlAppInjection(injection, parameters, "MsOhInjectionRx"), mode_(injection) {}

void SCtrlMsOhInjectionRx::ResetAndUpdate() {
    // The set is rebuilt before the base reset, which thus finds it already complete.
    mode_.ApsSwitchingMode().ClearValidValues();
    mode_.ApsSwitchingMode().AddValidValue(0);
    mode_.ApsSwitchingMode().AddValidValue(1);
    SCtrlAppInjection::ResetAndUpdate();
}
