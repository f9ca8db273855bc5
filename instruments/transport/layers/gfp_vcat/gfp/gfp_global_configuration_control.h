#pragma once
// The GFP global configuration's controller in either direction's host,
// the first part of both: attached to the test and to the test's state
// with no client layer attached yet; detached from both, the client flag
// cleared; reset at mount.
#include <memory>

#include "instruments/transport/layers/common/layer_controls.h"
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_global_configuration_coupled.h"

class GfpGlobalConfigurationControl final : public LayerControl {
public:
    GfpGlobalConfigurationControl(DbGfpGlobalConfigurationCoupled& configuration, DbAppParamBase& parameters)
        : controller_(configuration, parameters) {}

    void Attach(TestCaseHandler* handler) override;
    void Detach() override;
    void Reset() override { controller_.ResetAndUpdate(); }
    SCtrlGfpGlobalConfigurationCoupled& Get() { return controller_; }

    // The controller of a GFP global host's controls.
    static SCtrlGfpGlobalConfigurationCoupled& Of(const LayerControls& controls) {
        return static_cast<GfpGlobalConfigurationControl&>(*controls.At(0)).Get();
    }

private:
    SCtrlGfpGlobalConfigurationCoupled controller_;
};

std::unique_ptr<LayerControl> MakeGfpGlobalConfigurationControl(const LayerContext& layer, std::size_t part,
                                                                std::size_t instance);
