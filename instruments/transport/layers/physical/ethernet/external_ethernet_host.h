#pragma once
// The external Ethernet layer of either direction: its configuration and
// statistics, each with its controller and COM object. No coupling: each
// direction's configuration is reset to the same single value {0} by its
// own controller before the defaults are sent, and set through its own
// COM object. The controllers join before the base.
#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/test_case/state/sctrl_app_statistic.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/physical/ethernet/com_external_ethernet_configuration.h"
#include "instruments/transport/layers/physical/ethernet/com_external_ethernet_statistic.h"
#include "instruments/transport/layers/physical/ethernet/layer_remount_application.h"

using SCtrlExternalEthernetConfigurationCoupled = LayerInjectionRules<SCtrlAppConfiguration>;
using SCtrlExternalEthernetConfigurationRx = SCtrlExternalEthernetConfigurationCoupled;
using SCtrlExternalEthernetConfigurationTx = SCtrlExternalEthernetConfigurationCoupled;
using SCtrlExternalEthernetStatisticRx = LayerStatisticRules<SCtrlAppStatistic>;
using SCtrlExternalEthernetStatisticTx = SCtrlExternalEthernetStatisticRx;

namespace external_ethernet {

enum Part : std::uint8_t { Configuration, Statistic };

inline constexpr double kSingle[] = {0};
inline constexpr LayerValidSet kConfigurationSets[] = {{"SignalInterface", kSingle}, {"SignalRate", kSingle}};
inline constexpr LayerControlRows kConfigurationRows{.name = "BaseConfigurationDbObject",
                                                     .valid_sets = kConfigurationSets};
inline constexpr std::uint8_t kJoin[] = {Configuration, Statistic, kLayerBaseStep};

template <class Db, class Com, class StatisticDb, class StatisticCom, const LayerControlRows& StatisticRows>
struct Layer {
    static constexpr LayerPart kParts[] = {
        {"Configuration", LayerRole::Configuration, MakeLayerRecord<Db>, {},
         MakeLayerRulesOf<SCtrlExternalEthernetConfigurationCoupled, kConfigurationRows>, MakeLayerComOf<Com>},
        {"Statistic", LayerRole::Statistic, MakeLayerRecord<StatisticDb>, {},
         MakeLayerRulesOf<SCtrlExternalEthernetStatisticRx, StatisticRows>, MakeLayerComOf<StatisticCom>},
    };
    static constexpr LayerDescription kLayer{kParts, {}, nullptr, {.join = kJoin}};
    static_assert(CheckLayerParts(kLayer));
};

template <class Described, class Db, class StatisticDb>
class Host : public LayerRemountApplication<ApfTestApplication> {
public:
    explicit Host(const ApfIdentifier& identifier) : LayerRemountApplication(identifier, Described::kLayer) {}

    Db& GetConfiguration() const { return Get<Db>(Configuration); }
    StatisticDb& GetStatistic() const { return Get<StatisticDb>(Statistic); }
};

}  // namespace external_ethernet
