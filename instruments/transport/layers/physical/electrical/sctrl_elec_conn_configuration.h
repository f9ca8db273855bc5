#pragma once
// The controllers of the electrical connector's configurations. The signal
// carried gives the valid line codings and the receiver's terminations or
// the transmitter's line build-outs; unless a saved test is being restored
// their defaults are then stored, and the object is sent when a value
// changed. Without a signal the line coding and the second member are
// unapplicable, and so is a line build-out with no valid value. A reset
// restores the defaults and tells the observers, sending nothing.
#include <cstdint>
#include <span>

#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/physical/electrical/db_elec_conn_configuration_coupled.h"
#include "instruments/transport/layers/physical/electrical/elec_conn_signals.h"
#include "instruments/transport/layers/physical/electrical/member_state.h"

class SCtrlElecConnConfiguration : public SCtrlAppConfiguration, public ElecConnMapped {
public:
    void SetSignalMapping(std::uint32_t mapping) override;
    void ResetAndUpdate() override;
    std::uint32_t GetSignalMapping() const { return mapping_; }

protected:
    SCtrlElecConnConfiguration(DbElecConnConfigurationCoupled& configuration, DbAppParamBase& parameters,
                               const char* second);
    virtual std::span<const double> SecondValues(const ElecConnSignal& signal) const = 0;
    virtual std::uint8_t SecondDefault(const ElecConnSignal& signal) const = 0;
    bool UpdateMemberStates(Subject* subject, Argument* argument) override;

private:
    // A test tree restoring a saved test keeps the values it restored; with
    // no test attached nothing is being restored.
    bool Restoring() const;

    DbElecConnConfigurationCoupled& configuration_;
    DbDataValidList<std::uint8_t>& second_;
    std::uint32_t mapping_ = 0;
};

// The second receivers of a connector pair serve only in the dual-receive
// test mode.
class SCtrlElecConnConfigurationRx final : public SCtrlElecConnConfiguration {
public:
    SCtrlElecConnConfigurationRx(DbElecConnConfigurationRx& configuration, DbAppParamBase& parameters)
        : SCtrlElecConnConfiguration(configuration, parameters, "TerminationMode") {}
    void SetSecondReceiver(std::uint32_t second) { second_receiver_ = second; }
    bool IsSupported() override;

protected:
    std::span<const double> SecondValues(const ElecConnSignal& signal) const override { return signal.terminations; }
    std::uint8_t SecondDefault(const ElecConnSignal&) const override { return 0; }

private:
    std::uint32_t second_receiver_ = 0;
};

class SCtrlElecConnConfigurationTx final : public SCtrlElecConnConfiguration {
public:
    SCtrlElecConnConfigurationTx(DbElecConnConfigurationTx& configuration, DbAppParamBase& parameters)
        : SCtrlElecConnConfiguration(configuration, parameters, "Lbo") {}

protected:
    std::span<const double> SecondValues(const ElecConnSignal& signal) const override { return signal.lbos; }
    std::uint8_t SecondDefault(const ElecConnSignal& signal) const override { return signal.lbo_default; }
};

// Whether a receiver of that second number is supported under `test`.
bool IsElecConnReceiverSupported(const TestCaseHandler* test, std::uint32_t second_receiver);
