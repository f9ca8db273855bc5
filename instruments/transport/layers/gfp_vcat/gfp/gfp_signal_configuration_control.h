#pragma once
// The GFP channel configuration's controller in either direction's host,
// the first part of both: bound to the parent's GFP global configuration
// by the host before it joins, then attached to that record and to the
// test; detached from both at leave; reset at mount.
#include <memory>

#include "instruments/transport/layers/common/layer_controls.h"
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_signal_configuration_coupled.h"

class ApfTestApplication;

class GfpSignalConfigurationControl final : public LayerControl {
public:
    GfpSignalConfigurationControl(DbGfpSignalConfigurationCoupled& configuration, DbAppParamBase& parameters)
        : controller_(configuration, parameters) {}

    // The related record the next attach watches, or none.
    void Bind(DbGfpGlobalConfigurationCoupled* global) { global_ = global; }
    void Attach(TestCaseHandler* handler) override {
        controller_.AttachGlobalConfiguration(global_);
        controller_.AttachApplication(handler);
    }
    void Detach() override {
        controller_.DetachGlobalConfiguration();
        controller_.DetachApplication();
    }
    void Reset() override { controller_.ResetAndUpdate(); }
    SCtrlGfpSignalConfigurationCoupled& Get() { return controller_; }

    static GfpSignalConfigurationControl& Of(const LayerControls& controls) {
        return static_cast<GfpSignalConfigurationControl&>(*controls.At(0));
    }

private:
    SCtrlGfpSignalConfigurationCoupled controller_;
    DbGfpGlobalConfigurationCoupled* global_ = nullptr;
};

std::unique_ptr<LayerControl> MakeGfpSignalConfigurationControl(const LayerContext& layer, std::size_t part,
                                                                std::size_t instance);

// The configuration of `application`'s parent when that is a `Parent` (the
// GFP global host of the same direction); else none, traced.
template <class Parent>
DbGfpGlobalConfigurationCoupled* ParentGfpConfiguration(const ApfTestApplication& application);
