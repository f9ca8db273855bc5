/*
 * Makes the injection record applicable or not as the test state changes, and tells external
 * clients only when the record's state really changed.
 */
#include "instruments/transport/server/test_case_host/sctrl_test_inject.h"

#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_state.h"

SCtrlTestInject::SCtrlTestInject(DbTestInject& injection, DbTestState& state)
    : SCtrlInject("SCtrlTestInject"), injection_(injection), state_(state) {
    state_.Register(this, 0x01);
}

SCtrlTestInject::~SCtrlTestInject() { state_.Unregister(this); }

DbObject* SCtrlTestInject::GetDbObject() { return &injection_; }

bool SCtrlTestInject::IsApplicable() {
    const unsigned char state = state_.GetTestState();
    // A range check, so it relies on the numbering of the test states: every state numbered
    // between these two counts as a mounted test.
    return state >= TestStateMonitoringStopped && state <= TestStateSavingTestcaseWhileNotMonitoring;
}

void SCtrlTestInject::Update(Subject*, Argument*) {
    const std::uint32_t object_state = ForceState(injection_.GetState(), GetCondition());
    if (injection_.SetState(object_state)) injection_.NotifyExternalClients();
}

void SCtrlTestInject::ResetToDefaults() {
    injection_.SetDefaults();
    injection_.Update();
}
