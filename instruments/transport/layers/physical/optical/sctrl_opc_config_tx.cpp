/*
 * Steers the transmit configuration's states and the module's laser LED. The constructor
 * subscribes to the cut-off and injection records, so a change in either arrives at Update, which
 * recomputes the LED from all three records before the base handles the states.
 */
#include "instruments/transport/layers/physical/optical/sctrl_opc_config_tx.h"

#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/runtime/velm_wrapper.h"
#include "instruments/transport/layers/physical/electrical/member_state.h"
#include "instruments/transport/layers/physical/optical/db_op_conn_config_laser_cutoff.h"
#include "instruments/transport/layers/physical/optical/db_op_conn_configuration_tx.h"
#include "instruments/transport/layers/physical/optical/db_op_conn_injection.h"
#include "platform/com/com_error.h"

// Both Find results are dereferenced unchecked, so the layer must already hold records named
// LaserCutoff and Injection.
SCtrlOpcConfigTx::SCtrlOpcConfigTx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
    : LayerInjectionRules(rows, layer, record), configuration_(static_cast<DbOpConnConfigurationTx&>(record)),
      cutoff_(static_cast<DbOpConnConfigLaserCutoff&>(*layer.records.Find("LaserCutoff"))),
      injection_(static_cast<DbOpConnInjection&>(*layer.records.Find("Injection"))) {
    cutoff_.Register(this, 4);
    injection_.Register(this, 4);
}

SCtrlOpcConfigTx::~SCtrlOpcConfigTx() {
    injection_.Unregister(this);
    cutoff_.Unregister(this);
}

void SCtrlOpcConfigTx::Update(Subject* subject, Argument* argument) {
    SetLed();
    LayerInjectionRules::Update(subject, argument);
}

// The client calls the service only for a new LED state, and keeps the
// old one when the call fails: the next evaluation sends it again.
void SCtrlOpcConfigTx::SetLed() {
    if (!velm_) return;
    // One condition is enough to darken the LED: with the laser on and no cut-off, a running alarm
    // generation still gives off.
    const bool on = configuration_.LaserStatus().GetValue() && !cutoff_.GetLaserCutoffStatus() &&
                    !injection_.GetAlarmGenerationStatus();
    // The error is caught here so that a failed LED call cannot keep Update from reaching the
    // base's state handling.
    try {
        velm_->SetLaserLed(on);
    } catch (const _com_error& error) {
        TraceError("SCtrlOpcConfigTx: the laser LED could not be switched %s (0x%08X)", on ? "on" : "off",
                   static_cast<unsigned>(error.Error()));
    }
}

bool SCtrlOpcConfigTx::IsApplicable() { return parameters_.GetReserved(); }

void SCtrlOpcConfigTx::DetachApplication() {
    configuration_.LaserStatus().SetValue(false);
    // The update is sent only when the record has its owner here; otherwise the value is just set.
    if (configuration_.IsOwner()) configuration_.AutoUpdate();
    LayerInjectionRules::DetachApplication();
}

bool SCtrlOpcConfigTx::UpdateMemberStates(Subject* subject, Argument* argument) {
    const bool changed = LayerInjectionRules::UpdateMemberStates(subject, argument);
    DbDataBase& wavelength = *configuration_.FindMember(DbDataIdentifier("LaserWavelength"));
    // Runs after the base so that this state has the last word, and stands left of the || so that
    // it is set even when the base already reported a change.
    return SetMemberState(wavelength, ObjectStateUnapplicable) || changed;
}
