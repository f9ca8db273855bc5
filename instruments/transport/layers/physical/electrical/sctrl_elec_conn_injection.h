#pragma once
// The controller of the electrical connector's injection, re-evaluated
// whenever the transmit configuration changes or the signal carried is
// told. With a signal: LOS is the one alarm, CV always and EXZ on DS1 and
// DS3 the error types, and the automated rate runs 1e-9 to 0.01 for CV and
// up to the signal's cap for EXZ (on DS1 by its line coding); continuous
// automated generation is never offered. A reset restores the CV range
// first.
#include <cstdint>

#include "instruments/transport/test_case/state/sctrl_app_injection.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/physical/electrical/db_elec_conn_configuration_coupled.h"
#include "instruments/transport/layers/physical/electrical/elec_conn_signals.h"

class DbElecConnInjection;

class SCtrlElecConnInjection final : public LayerInjectionRules<SCtrlAppInjection>, public ElecConnMapped {
public:
    // Over the layer's injection record; the configuration is the part `configuration`.
    SCtrlElecConnInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& record,
                           std::size_t configuration);
    void SetSignalMapping(std::uint32_t mapping) override;
    void ResetAndUpdate() override;

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;
    bool UpdateMemberStates(Subject* subject, Argument* argument) override;

private:
    DbElecConnInjection& injection_;
    DbElecConnConfigurationCoupled& configuration_;
    std::uint32_t mapping_ = 0;
};
