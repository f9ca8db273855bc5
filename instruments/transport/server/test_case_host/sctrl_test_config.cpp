/*
 * Works out, on each notification, which members of the test configuration are editable, and tells
 * external clients once if anything changed. The state of the record as a whole is forced first,
 * then each member is judged from the handler parameters and the test state. Nothing is evaluated
 * until the parameters have an owner.
 */
#include "instruments/transport/server/test_case_host/sctrl_test_config.h"

#include "instruments/transport/test_case/db_test_config.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"

SCtrlTestConfig::SCtrlTestConfig(DbTestConfig& configuration, DbTchAppParam& parameters, DbTestState& state)
    : SCtrlConfig("SCtrlTestConfig"), configuration_(configuration), parameters_(parameters), state_(state) {
    configuration_.Register(this, 0x01);
    parameters_.Register(this, 0x02);
    state_.Register(this, 0x02);
}

SCtrlTestConfig::~SCtrlTestConfig() {
    state_.Unregister(this);
    parameters_.Unregister(this);
    configuration_.Unregister(this);
}

DbObject* SCtrlTestConfig::GetDbObject() { return &configuration_; }

bool SCtrlTestConfig::IsReady() { return parameters_.IsOwner(); }

bool SCtrlTestConfig::EvaluateMember(DbDataBase& member, bool editable) {
    const SCtrlCondition condition(editable ? SCtrlCondition::Editable : SCtrlCondition::ReadOnly);
    return member.SetState(EvaluateState(member.GetState(), condition)).Any();
}

void SCtrlTestConfig::Update(Subject* subject, Argument*) {
    if (!IsReady()) return;
    const unsigned char state = state_.GetTestState();
    bool forced_members = false;
    const std::uint32_t object_state = ForceState(configuration_.GetState(), GetCondition(), &forced_members);
    const bool object_changed = configuration_.SetState(object_state);

    const bool monitoring = state == TestStateMonitoringStarted;
    // Mount and Unmount part ways while monitoring: Mount is ReadOnly even for a mountable test,
    // and Unmount is Editable.
    bool changed = EvaluateMember(configuration_.Mount(), parameters_.GetMountable() && !monitoring);
    changed |= EvaluateMember(configuration_.Unmount(), state == TestStateMonitoringStopped || monitoring);
    changed |= EvaluateMember(configuration_.TestMode(), parameters_.GetTestModeModifiable());

    bool clock_changed = false;
    const bool saving_while_monitoring = state == TestStateSavingTestcaseWhileMonitoring;
    const bool through_mode = parameters_.GetTestMode() == TestModeThroughMode;
    // Only a notification from the parameters forces the clock; a change of test state or of the
    // record itself does not write it.
    if (!monitoring && !saving_while_monitoring && through_mode && subject == &parameters_)
        clock_changed = configuration_.ClockMode().Set(ClockModeLoopTimed).Any();
    changed |= EvaluateMember(configuration_.ClockMode(), !monitoring && !saving_while_monitoring && !through_mode);

    // Runs after the member states are set, and again on each update that still finds the test in
    // Clearing.
    if (state == TestStateClearing) configuration_.SetDefaults();
    if (changed || clock_changed || object_changed || forced_members) configuration_.NotifyExternalClients();
}
