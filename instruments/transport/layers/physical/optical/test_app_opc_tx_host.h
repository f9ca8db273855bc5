#pragma once
// The optical connector's transmitter "OptConTx" (16): its statistics,
// configuration and injection, each with its controller and COM object,
// and the laser cut-off the server computes for the layer placed on the
// connector, which the application owns and no list holds. The laser
// cut-off processor follows the module inventory and the child placed on
// the connector (a child taken away cuts the laser off at once). Not
// coupled to the receiver. A mount resets the configuration, then the
// injection, then the statistics.
#include <memory>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/test_case/state/sctrl_app_injection.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/physical/ethernet/layer_remount_application.h"
#include "instruments/transport/layers/physical/optical/com_optical_connector.h"
#include "instruments/transport/layers/physical/optical/db_op_conn_config_laser_cutoff.h"
#include "instruments/transport/layers/physical/optical/processor_laser_cutoff.h"
#include "instruments/transport/layers/physical/optical/sctrl_opc_config_tx.h"
#include "instruments/transport/layers/physical/optical/sctrl_opc_statistics.h"

using SCtrlOpcInject = LayerInjectionRules<SCtrlAppInjection>;

namespace opc_tx {

enum Part : std::uint8_t { Statistic, Configuration, Injection, LaserCutoff };

inline constexpr double kWavelengths[] = {0, 1};
inline constexpr LayerValidSet kConfigurationSets[] = {{"LaserWavelength", kWavelengths}};
inline constexpr LayerControlRows kConfigurationRows{.name = "OptConnConfigTx", .valid_sets = kConfigurationSets};
// Loss of signal is the one alarm the connector generates.
inline constexpr double kLossOfSignal[] = {0};
inline constexpr LayerValidSet kInjectionSets[] = {{"AlarmType", kLossOfSignal}};
inline constexpr LayerControlRows kInjectionRows{.name = "BaseInjectionDbObject", .valid_sets = kInjectionSets};
inline constexpr LayerControlRows kStatisticRows{.name = "OptConnStatsTx"};

inline constexpr LayerPart kParts[] = {
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbOpConnStatisticTx>, {},
     MakeLayerRulesOf<SCtrlOpcStatisticsTx, kStatisticRows>,
     MakeLayerComOf<quor::transport::ComOpticalConnectorStatisticTx>},
    {"Configuration", LayerRole::Configuration, MakeLayerRecord<DbOpConnConfigurationTx>, {},
     MakeLayerRulesOf<SCtrlOpcConfigTx, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComOpticalConnectorConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbOpConnInjection>, {},
     MakeLayerRulesOf<SCtrlOpcInject, kInjectionRows>, MakeLayerComOf<quor::transport::ComOpticalConnectorInjection>},
    {"LaserCutoff", LayerRole::Unlisted, MakeLayerRecord<DbOpConnConfigLaserCutoff>},
};
// Join and leave: the base's step first, then the configuration, the
// statistics and the injection; the configuration's detach switches the
// laser off.
inline constexpr std::uint8_t kJoin[] = {kLayerBaseStep, Configuration, Statistic, Injection, LaserCutoff};
inline constexpr std::uint8_t kReset[] = {Configuration, Injection, Statistic, LaserCutoff};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.join = kJoin, .leave = kJoin, .reset = kReset}};
static_assert(CheckLayerParts(kLayer));

}  // namespace opc_tx

class TestAppOpcTxHost final : public LayerRemountApplication<ApfTestApplication>, public DbOwner {
public:
    explicit TestAppOpcTxHost(const ApfIdentifier& identifier = ApfIdentifier("OptConTx", 16));
    ~TestAppOpcTxHost() override;

    // The records, then this application as the cut-off's owner.
    void CreateDbObjects() override;
    // The controllers (the configuration's with the main application's
    // hardware-access client, when there is one), then the processor over
    // the module inventory; without an inventory there is none, traced.
    void CreateControllers() override;
    void DestroyControllers() override;

    // The processor follows the newest child's placement, and evaluates.
    void AddChildApplication(ApfTestApplication* child) override;
    // Any child taken away leaves the processor without one, evaluated at
    // once: the laser is cut off.
    void RemoveChildApplication(ApfTestApplication* child) override;

    DbOpConnStatisticTx& GetStatistic() const { return Get<DbOpConnStatisticTx>(opc_tx::Statistic); }
    DbOpConnConfigurationTx& GetConfiguration() const { return Get<DbOpConnConfigurationTx>(opc_tx::Configuration); }
    DbOpConnInjection& GetInjection() const { return Get<DbOpConnInjection>(opc_tx::Injection); }
    DbOpConnConfigLaserCutoff& GetLaserCutoff() const { return Get<DbOpConnConfigLaserCutoff>(opc_tx::LaserCutoff); }
    ProcessorLaserCutoff* GetLaserCutoffProcessor() const { return processor_.get(); }

private:
    void PlaceChild(DbAppParamBase* placement);

    std::unique_ptr<ProcessorLaserCutoff> processor_;
};
