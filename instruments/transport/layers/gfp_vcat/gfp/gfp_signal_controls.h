#pragma once
// The makers of the GFP channel hosts' controllers over their own layer's
// records: the configuration's, the injection's (over the channel
// configuration) and each overhead injection's (over the configuration and
// the injection).
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_signal_control.h"
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_signal_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_signal_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_signal_oh_injection.h"

using GfpSignalConfigurationControl = GfpSignalControl<SCtrlGfpSignalConfigurationCoupled>;
using GfpSignalInjectionControl = GfpSignalControl<SCtrlGfpSignalInjection>;
using GfpSignalOhInjectionControl = GfpSignalControl<SCtrlGfpSignalOhInjection>;

std::unique_ptr<LayerControl> MakeGfpSignalConfigurationControl(const LayerContext& layer, std::size_t part,
                                                                std::size_t instance);

// `Configuration` and `Injection` are the parts of the channel's records.
template <std::size_t Configuration, const LayerControlRows& Rows>
std::unique_ptr<LayerControl> MakeGfpSignalInjectionControl(const LayerContext& layer, std::size_t part,
                                                            std::size_t instance) {
    return std::make_unique<GfpSignalInjectionControl>(
        Rows, layer, layer.records.At(part, instance),
        static_cast<DbGfpSignalConfigurationCoupled&>(layer.records.At(Configuration)));
}
template <std::size_t Configuration, std::size_t Injection, const LayerControlRows& Rows>
std::unique_ptr<LayerControl> MakeGfpSignalOhInjectionControl(const LayerContext& layer, std::size_t part,
                                                              std::size_t instance) {
    return std::make_unique<GfpSignalOhInjectionControl>(
        Rows, layer, layer.records.At(part, instance),
        static_cast<DbGfpSignalConfigurationCoupled&>(layer.records.At(Configuration)),
        static_cast<DbGfpSignalInjection&>(layer.records.At(Injection)));
}
