/*
 * Decides which client identifiers the GFP global configuration offers and when they can be
 * edited. The test mode and the presence of a client select the valid values; the watched test
 * state selects editability. Attaching the state or reporting a client evaluates at once, whereas
 * the two calls that undo them only clear what is held.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_global_configuration_coupled.h"

#include "instruments/transport/test_case/state/sctrl_condition.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_configuration_coupled.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {

using Identifiers = DbDataValidList<std::uint8_t>::ValidSet;
const Identifiers kEveryIdentifier{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const Identifiers kEthernetOnly{0};
const Identifiers kExtensionModes{0, 1};

}  // namespace

SCtrlGfpGlobalConfigurationCoupled::SCtrlGfpGlobalConfigurationCoupled(DbGfpGlobalConfigurationCoupled& configuration,
                                                                       DbAppParamBase& parameters)
    : SCtrlAppConfiguration(configuration, parameters, "BaseConfigurationDbObject"), configuration_(configuration) {}

// The state must be attached before any evaluation can pass `IsReady`, and
// `UpdateExtraMemberStates` dereferences it on that ground.
void SCtrlGfpGlobalConfigurationCoupled::AttachTestState(DbTestState* state) {
    state_.Attach(state);
    Update(nullptr, nullptr);
}

void SCtrlGfpGlobalConfigurationCoupled::DetachTestState() { state_.Detach(); }

void SCtrlGfpGlobalConfigurationCoupled::SetClientAttached(bool attached) {
    client_attached_ = attached;
    client_set_ = true;
    Update(nullptr, nullptr);
}

// Clears both the answer and the mark that one was given, without an evaluation; the next one sees
// the change.
void SCtrlGfpGlobalConfigurationCoupled::ResetClientAttached() { client_attached_ = client_set_ = false; }

bool SCtrlGfpGlobalConfigurationCoupled::IsReady() { return state_.Get() && SCtrlAppConfiguration::IsReady(); }

void SCtrlGfpGlobalConfigurationCoupled::ResetAndUpdate() {
    // Starts from identifier 0 alone; the wider set returns only when an evaluation finds the
    // conditions for it.
    configuration_.CdfUpi().SetValidValues(kEthernetOnly);
    configuration_.ExtensionMode().SetValidValues(kExtensionModes);
    SCtrlAppConfiguration::ResetAndUpdate();
}

bool SCtrlGfpGlobalConfigurationCoupled::UpdateValidValues() {
    // Without a test or its parameters, `through` is false and the list stays at identifier 0.
    DbTchAppParam* test = test_ ? test_->GetTchAppParam() : nullptr;
    const bool through = test && test->GetTestMode() == TestModeThroughMode;
    const DbChangeFlags changed =
        configuration_.CdfUpi().SetValidValues(through && !IsClientAttached() ? kEveryIdentifier : kEthernetOnly);
    if (changed.IsValueChanged()) configuration_.Update();
    return changed.IsPropertyChanged();
}

bool SCtrlGfpGlobalConfigurationCoupled::UpdateExtraMemberStates(Subject*, Argument*) {
    // The valid values are settled before the states are evaluated. Each result is kept in its own
    // variable so that no step is skipped by the `||` at the end.
    const bool offered = UpdateValidValues();
    SCtrlCondition condition;
    condition.Set(state_.Get()->GetTestState() == TestStateTestTree ? SCtrlCondition::Editable : SCtrlCondition::ReadOnly,
                  true);
    const std::uint32_t object = configuration_.GetState();
    const bool identifier = configuration_.CdfUpi().SetState(EvaluateState(configuration_.CdfUpi().GetState(), condition)).Any();
    // The extension mode takes the record's own state unchanged, so the test tree condition
    // applies to the identifier alone.
    const bool mode = configuration_.ExtensionMode().SetState(object).Any();
    return offered || identifier || mode;
}
