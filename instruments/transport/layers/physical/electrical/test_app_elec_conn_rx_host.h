/*
 * Describes the receiver as a table of parts, each row naming the makers of its record, controller
 * and COM object, and wraps that table in a host class. The Part values are positions in the
 * table, so the reset list, the watched list and the typed getters find a part by the same number.
 * The host then passes its identifier's second number to the controllers and hands them to the
 * base through Mapped.
 */
#pragma once
// An electrical connector's receiver ("ElecConRxBantam1" 19, "ElecConRxBantam2"
// 21, "ElecConRxBNC1" 23, "ElecConRxBNC2" 25; the second of each pair has
// the second number 1): its configuration, which follows the transmitter's
// line coding while the two are coupled, and its statistics with their
// triggers on the electrical layer. A mount resets the statistics first.
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/physical/electrical/com_electrical_connector.h"
#include "instruments/transport/layers/physical/electrical/elec_conn_host.h"
#include "instruments/transport/layers/physical/electrical/sctrl_elec_conn_configuration.h"
#include "instruments/transport/layers/physical/electrical/sctrl_elec_conn_statistic.h"

namespace elec_conn_rx {

// The order must match the rows of kParts, because the getters ask for a fixed record type at each
// position.
enum Part : std::uint8_t { Configuration, Statistic };
inline constexpr std::int8_t kWatched[] = {Configuration};
inline constexpr LayerControlRows kStatisticRows{
    .name = "ElecConnStatisticRx", .sdt = ESdtLayerElectrical, .observed = kWatched};
inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbElecConnConfigurationRx>, {},
     MakeLayerControlOf<SCtrlElecConnConfigurationRx, DbElecConnConfigurationRx>,
     MakeLayerComOf<quor::transport::ComElectricalConnectorConfigurationRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbElecConnStatisticRx>, {},
     MakeLayerRulesOf<SCtrlElecConnStatisticRx, kStatisticRows>,
     MakeLayerComOf<quor::transport::ComElectricalConnectorStatisticRx>},
};
inline constexpr std::uint8_t kReset[] = {Statistic, Configuration};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.reset = kReset}};
static_assert(CheckLayerParts(kLayer));

}  // namespace elec_conn_rx

class TestAppElecConnRxHost final : public ElecConnHost<ApfTestApplicationRx> {
public:
    explicit TestAppElecConnRxHost(const ApfIdentifier& identifier = ApfIdentifier("ElecConRxBantam1", 19))
        : ElecConnHost(identifier, elec_conn_rx::kLayer) {}

    void CreateControllers() override {
        // The base call comes first, since the GetController calls below need the controllers it
        // makes.
        ElecConnHost::CreateControllers();
        // Both controllers get the same number: ApfIdentifier("ElecConRxBantam2", 21, 1) gives 1
        // to each.
        const std::uint32_t second = GetIdentifier().GetInstance();
        GetController<SCtrlElecConnConfigurationRx>(elec_conn_rx::Configuration).SetSecondReceiver(second);
        GetController<SCtrlElecConnStatisticRx>(elec_conn_rx::Statistic).SetSecondReceiver(second);
    }

    DbElecConnConfigurationRx& GetConfiguration() const {
        return Get<DbElecConnConfigurationRx>(elec_conn_rx::Configuration);
    }
    DbElecConnStatisticRx& GetStatistic() const { return Get<DbElecConnStatisticRx>(elec_conn_rx::Statistic); }

protected:
    std::vector<ElecConnMapped*> Mapped() const override {
        std::vector<ElecConnMapped*> mapped;
        // A lookup that gives null is left out, so the list holds no null pointer and may be
        // shorter than the table.
        if (auto* c = ElecConnController<SCtrlElecConnConfigurationRx>(*this, elec_conn_rx::Configuration)) mapped.push_back(c);
        if (auto* c = ElecConnController<SCtrlElecConnStatisticRx>(*this, elec_conn_rx::Statistic)) mapped.push_back(c);
        return mapped;
    }
};
