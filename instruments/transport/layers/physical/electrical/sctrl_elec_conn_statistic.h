#pragma once
// The controllers of the electrical connector's statistics, re-evaluated
// whenever the configuration they watch changes or the signal carried is
// told. With a signal: the receiver's EXZ error follows the signal, its
// input status is read-only and its measurements (not the nominal rate)
// pending while a test runs without input, its LOS and error triggers on
// the electrical layer; the transmitter's output status is read-only.
// Without one the member states are left as they are.
#include <cstdint>

#include "instruments/transport/test_case/state/sctrl_app_statistic.h"
#include "instruments/transport/test_case/state/sctrl_app_statistic_with_sdt.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/physical/electrical/elec_conn_signals.h"

class SCtrlElecConnStatisticRx final : public LayerStatisticRules<SCtrlAppStatisticWithSdt>, public ElecConnMapped {
public:
    using LayerStatisticRules::LayerStatisticRules;
    void SetSignalMapping(std::uint32_t mapping) override;
    void SetSecondReceiver(std::uint32_t second) { second_receiver_ = second; }
    bool IsSupported() override;

protected:
    bool UpdateMemberStates(Subject* subject, Argument* argument) override;

private:
    std::uint32_t mapping_ = 0;
    std::uint32_t second_receiver_ = 0;
};

class SCtrlElecConnStatisticTx final : public LayerStatisticRules<SCtrlAppStatistic>, public ElecConnMapped {
public:
    using LayerStatisticRules::LayerStatisticRules;
    void SetSignalMapping(std::uint32_t mapping) override;

protected:
    bool UpdateMemberStates(Subject* subject, Argument* argument) override;

private:
    std::uint32_t mapping_ = 0;
};
