/*
 * Finds the GFP global configuration through an application's parent, for either direction; a
 * caller gets null when the parent is absent or of another type.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_signal_control.h"

#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "platform/win/debug_output.h"

template <class Parent>
DbGfpGlobalConfigurationCoupled* ParentGfpConfiguration(const ApfTestApplication& application) {
    auto* parent = dynamic_cast<Parent*>(application.GetParentApplication());
    if (parent) return &parent->GetConfiguration();
    quor::win::trace(application.GetIdentifier().GetName() + ": no GFP global parent of its direction");
    return nullptr;
}

// These two instantiations are what other sources link against, as the template's body is not in
// the header.
template DbGfpGlobalConfigurationCoupled* ParentGfpConfiguration<TestAppGfpGlobalRxHost>(const ApfTestApplication&);
template DbGfpGlobalConfigurationCoupled* ParentGfpConfiguration<TestAppGfpGlobalTxHost>(const ApfTestApplication&);
