/*
 * Builds the transmitter's host from a table of three parts whose positions are the Part values.
 * The configuration is the part watched by both the injection and the statistics, whose rules
 * depend on it. The getters fetch records by position and type, and Mapped gives the base the
 * controllers that can be found. Unlike the receiver, this host passes no second number on to its
 * controllers.
 */
#pragma once
// An electrical connector's transmitter ("ElecConTxBantam1" 18,
// "ElecConTxBantam2" 20, "ElecConTxBNC1" 22, "ElecConTxBNC2" 24): its
// configuration, which follows the receiver's line coding while the two
// are coupled, its injection and its statistics. A mount resets the
// statistics first.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/physical/electrical/com_electrical_connector.h"
#include "instruments/transport/layers/physical/electrical/elec_conn_host.h"
#include "instruments/transport/layers/physical/electrical/sctrl_elec_conn_configuration.h"
#include "instruments/transport/layers/physical/electrical/sctrl_elec_conn_injection.h"
#include "instruments/transport/layers/physical/electrical/sctrl_elec_conn_statistic.h"

namespace elec_conn_tx {

// Injection sits between the other two, so Statistic is 2 here but 1 in elec_conn_rx; a position
// from one enum must not be used with the other layer.
enum Part : std::uint8_t { Configuration, Injection, Statistic };
inline constexpr std::int8_t kWatched[] = {Configuration};
inline constexpr LayerControlRows kInjectionRows{.name = "ElecConnInjection", .observed = kWatched};
inline constexpr LayerControlRows kStatisticRows{.name = "BaseStatisticDbObject", .observed = kWatched};
// Declared before kParts, which stores its address. The injection is the one part here whose
// control comes from a named function and not from a template.
std::unique_ptr<LayerControl> MakeInjectionControl(const LayerContext& layer, std::size_t part, std::size_t instance);
inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbElecConnConfigurationTx>, {},
     MakeLayerControlOf<SCtrlElecConnConfigurationTx, DbElecConnConfigurationTx>,
     MakeLayerComOf<quor::transport::ComElectricalConnectorConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbElecConnInjection>, {}, MakeInjectionControl,
     MakeLayerComOf<quor::transport::ComElectricalConnectorInjection>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbElecConnStatisticTx>, {},
     MakeLayerRulesOf<SCtrlElecConnStatisticTx, kStatisticRows>,
     MakeLayerComOf<quor::transport::ComElectricalConnectorStatisticTx>},
};
// These are positions in kParts, here {2, 0, 1}: the configuration is reset before the injection
// that watches it.
inline constexpr std::uint8_t kReset[] = {Statistic, Configuration, Injection};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.reset = kReset}};
static_assert(CheckLayerParts(kLayer));

}  // namespace elec_conn_tx

class TestAppElecConnTxHost final : public ElecConnHost<ApfTestApplication> {
public:
    explicit TestAppElecConnTxHost(const ApfIdentifier& identifier = ApfIdentifier("ElecConTxBantam1", 18))
        : ElecConnHost(identifier, elec_conn_tx::kLayer) {}

    DbElecConnConfigurationTx& GetConfiguration() const {
        return Get<DbElecConnConfigurationTx>(elec_conn_tx::Configuration);
    }
    DbElecConnInjection& GetInjection() const { return Get<DbElecConnInjection>(elec_conn_tx::Injection); }
    DbElecConnStatisticTx& GetStatistic() const { return Get<DbElecConnStatisticTx>(elec_conn_tx::Statistic); }

protected:
    std::vector<ElecConnMapped*> Mapped() const override {
        std::vector<ElecConnMapped*> mapped;
        // The controllers are listed in table order, and one that cannot be found is skipped,
        // which leaves no null pointer in the list.
        if (auto* c = ElecConnController<SCtrlElecConnConfigurationTx>(*this, elec_conn_tx::Configuration)) mapped.push_back(c);
        if (auto* c = ElecConnController<SCtrlElecConnInjection>(*this, elec_conn_tx::Injection)) mapped.push_back(c);
        if (auto* c = ElecConnController<SCtrlElecConnStatisticTx>(*this, elec_conn_tx::Statistic)) mapped.push_back(c);
        return mapped;
    }
};
