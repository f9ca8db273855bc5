/*
 * Makes the layer control of a GFP channel configuration and finds the global configuration record
 * that a host can bind to it. The maker takes the record from the layer's own records; the lookup
 * goes through the application's parent instead.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_signal_configuration_control.h"

#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "platform/win/debug_output.h"

std::unique_ptr<LayerControl> MakeGfpSignalConfigurationControl(const LayerContext& layer, std::size_t part,
                                                                std::size_t instance) {
    // The cast is unchecked, so `part` must be the one that holds the channel configuration.
    return std::make_unique<GfpSignalConfigurationControl>(
        static_cast<DbGfpSignalConfigurationCoupled&>(layer.records.At(part, instance)), layer.parameters);
}

template <class Parent>
DbGfpGlobalConfigurationCoupled* ParentGfpConfiguration(const ApfTestApplication& application) {
    // A null parent and one of another type both cast to null, so both end in the trace.
    auto* parent = dynamic_cast<Parent*>(application.GetParentApplication());
    if (parent) return &parent->GetConfiguration();
    quor::win::trace(application.GetIdentifier().GetName() + ": no GFP global parent of its direction");
    return nullptr;
}

// The template's body is only here, so a further parent type needs its own instantiation to link.
template DbGfpGlobalConfigurationCoupled* ParentGfpConfiguration<TestAppGfpGlobalRxHost>(const ApfTestApplication&);
template DbGfpGlobalConfigurationCoupled* ParentGfpConfiguration<TestAppGfpGlobalTxHost>(const ApfTestApplication&);
