#pragma once
// A sample layer, as data: "SmplTx" with a coupled configuration and an
// injection object, "SmplRx" with the same configuration and a statistics
// object that offers service-disruption triggers on SDT layer 13. One rule
// row: AlarmAis is unapplicable while Framing is 0; its controller is given
// two records, its own and the configuration.
#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/test_case/state/sctrl_app_injection.h"
#include "instruments/transport/test_case/state/tests/sample_records.h"
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/common/layer_control.h"

namespace sample {

enum Part : std::uint8_t { ConfigurationPart, TxInjection = 1, RxStatistic = 1 };

// The controllers' names carry the application's: "SmplTxConfiguration".
inline std::string ControllerName(const LayerContext& layer, const char* role) {
    return layer.parameters.GetIdentifier().GetOwnerName() + role;
}
inline std::unique_ptr<LayerControl> MakeConfigurationControl(const LayerContext& layer, std::size_t part,
                                                              std::size_t) {
    return std::make_unique<LayerController<SCtrlAppConfiguration>>(
        static_cast<Configuration&>(layer.records.At(part)), layer.parameters,
        ControllerName(layer, "Configuration"));
}
inline std::unique_ptr<LayerControl> MakeInjectionControl(const LayerContext& layer, std::size_t part, std::size_t) {
    return std::make_unique<LayerController<SCtrlAppInjection>>(static_cast<Injection&>(layer.records.At(part)),
                                                                layer.parameters, ControllerName(layer, "Injection"));
}
inline std::unique_ptr<LayerControl> MakeStatisticControl(const LayerContext& layer, std::size_t part, std::size_t) {
    return std::make_unique<LayerController<RxStatisticController>>(
        static_cast<Statistic&>(layer.records.At(part)), layer.parameters, *layer.triggers,
        static_cast<Configuration&>(layer.records.At(ConfigurationPart)));
}

inline constexpr LayerPart kTxParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<Configuration>, {},
     MakeConfigurationControl},
    {"Injection", LayerRole::Injection, MakeLayerRecord<Injection>, {}, MakeInjectionControl},
};
inline constexpr LayerPart kRxParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<Configuration>, {},
     MakeConfigurationControl},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<Statistic>, {}, MakeStatisticControl},
};
inline constexpr LayerDescription kTxLayer{kTxParts};
inline constexpr LayerDescription kRxLayerDescription{kRxParts};

class SmplTx : public ApfLayerApplication<ApfTestApplication> {
public:
    SmplTx() : ApfLayerApplication(ApfIdentifier("SmplTx", 201), kTxLayer) {}
};

class SmplRx : public ApfLayerApplication<ApfTestApplicationRx> {
public:
    SmplRx() : ApfLayerApplication(ApfIdentifier("SmplRx", 202), kRxLayerDescription) {}
};

}  // namespace sample
