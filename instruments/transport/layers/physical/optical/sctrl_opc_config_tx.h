#pragma once
// The controller of the optical connector's transmit configuration. It is
// applicable by the placement's Reserved flag alone, so the laser stays
// configurable in through mode; while the configuration is editable the
// wavelength is not (the module sets it). It also drives the module's
// laser LED: lit while the laser is on, not cut off for an unsupported rate
// and no receive alarm is generated, re-evaluated whenever the cut-off or
// the injection changes.
#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/layers/common/layer_rules.h"

class DbOpConnConfigLaserCutoff;
class DbOpConnConfigurationTx;
class DbOpConnInjection;
class VelmWrapper;

class SCtrlOpcConfigTx final : public LayerInjectionRules<SCtrlAppConfiguration> {
public:
    // The cut-off and injection records are the layer's "LaserCutoff" and "Injection".
    SCtrlOpcConfigTx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record);
    ~SCtrlOpcConfigTx() override;

    // None: the LED is left alone.
    void SetVelmWrapper(VelmWrapper* wrapper) { velm_ = wrapper; }

    // The LED first, then the states.
    void Update(Subject* subject, Argument* argument) override;
    bool IsApplicable() override;
    // Leaving the test switches the laser off first, with a plain set and
    // one update, so that neither a read-only member nor a refused send
    // keeps the controller attached.
    void DetachApplication();

protected:
    bool UpdateMemberStates(Subject* subject, Argument* argument) override;

private:
    void SetLed();

    DbOpConnConfigurationTx& configuration_;
    DbOpConnConfigLaserCutoff& cutoff_;
    DbOpConnInjection& injection_;
    VelmWrapper* velm_ = nullptr;
};
