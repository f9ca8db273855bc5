/*
 * Keeps the preferences' states in step with the test state and the handler parameters. One code
 * is worked out for the whole record, spread over its members, and then corrected for the STS-1
 * member, which has a rule of its own. External clients hear of it once, at the end, if the code
 * or a member changed.
 */
#include "instruments/transport/server/test_case_host/sctrl_test_preferences.h"

#include "instruments/transport/test_case/db_test_preferences.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"

namespace {
constexpr std::uint8_t kSonet = 4;
}  // namespace

SCtrlTestPreferences::SCtrlTestPreferences(DbTestPreferences& preferences, DbTchAppParam& parameters,
                                           DbTestState& state)
    : SCtrlConfig("SCtrlTestPreferences"), preferences_(preferences), parameters_(parameters), state_(state) {
    preferences_.Register(this, 1);
    parameters_.Register(this, 2);
    state_.Register(this, 2);
}

SCtrlTestPreferences::~SCtrlTestPreferences() {
    preferences_.Unregister(this);
    parameters_.Unregister(this);
    state_.Unregister(this);
}

DbObject* SCtrlTestPreferences::GetDbObject() { return &preferences_; }

bool SCtrlTestPreferences::IsReady() { return parameters_.IsOwner(); }

bool SCtrlTestPreferences::Monitoring() { return state_.GetTestState() == TestStateMonitoringStarted; }

void SCtrlTestPreferences::ResetAndUpdate() {
    preferences_.SetDefaults();
    preferences_.Update();
}

void SCtrlTestPreferences::Update(Subject*, Argument*) {
    if (!IsReady()) return;
    const std::uint32_t old_code = preferences_.GetState();
    bool members_changed = false;
    const std::uint32_t code = ForceState(old_code, GetCondition(), &members_changed);
    preferences_.SetState(code);
    members_changed |= preferences_.SetMembersState(code);
    // Set after SetMembersState, so that the code for the whole record does not replace it. With
    // standard 4 the member is ReadOnly while monitoring and Editable otherwise; with another
    // standard it is Unapplicable in both cases.
    const std::uint32_t sts1 = parameters_.GetStandard() != kSonet ? ObjectStateUnapplicable
                               : Monitoring()                        ? ObjectStateReadOnly
                                                                     : ObjectStateEditable;
    members_changed |= preferences_.Sts1StuffColumnsStatus().SetState(sts1).Any();
    if (state_.GetTestState() == TestStateClearing) preferences_.SetDefaults();
    if (code != old_code || members_changed) preferences_.NotifyExternalClients();
}
