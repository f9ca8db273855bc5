/*
 * Connects the adapter transmitter to the layers around it. A parent change gives the
 * configuration controller its two source records or takes them away, and a child change updates
 * both controllers and the global transmitter.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_tx_host.h"

#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"
#include "platform/win/debug_output.h"

// Lets the header's relation hook, defined before the class is complete, reach the member
// function; the cast relies on the hook being registered only in this adapter's description.
void gfp_adapter_tx::FollowGfpAdapterParent(ApfTestApplication& adapter, ApfTestApplication* parent) {
    static_cast<TestAppGfpFAdapterTxHost&>(adapter).FollowParentConfigurations(parent);
}

void TestAppGfpFAdapterTxHost::FollowParentConfigurations(ApfTestApplication* parent) {
    // Related before its controllers are made, or after they went: nothing to follow.
    if (!Controls().At(gfp_adapter_tx::Configuration)) return;
    if (!parent) {
        Configurations().DetachSources();
        return;
    }
    auto* channel = dynamic_cast<TestAppGfpSignalTxHost*>(parent);
    // Both levels must be of the expected kind, as one source is taken from each.
    auto* global = channel ? dynamic_cast<TestAppGfpGlobalTxHost*>(channel->GetParentApplication()) : nullptr;
    if (!global) {
        quor::win::trace(GetIdentifier().GetName() + ": no GFP channel and GFP global transmitters above it");
        return;
    }
    Configurations().AttachSources(&global->GetConfiguration(), &channel->GetConfiguration());
}

void TestAppGfpFAdapterTxHost::AddChildApplication(ApfTestApplication* child) {
    // The base's add is passed as a callback, so the helper decides when the child is really
    // added.
    AddGfpAdapterClient<TestAppGfpGlobalTxHost>(
        *this, child, [&] { ApfLayerApplication::AddChildApplication(child); }, Configurations(), Statistics());
}

void TestAppGfpFAdapterTxHost::RemoveChildApplication(ApfTestApplication* child) {
    Configurations().ClearClient();
    Statistics().ClearClient();
    // Reset only after the client is cleared, so that the size is evaluated without it; the base
    // removes the child last.
    Configurations().ResetAndUpdate();
    TellGfpGlobalOfClient<TestAppGfpGlobalTxHost>(*this, false);
    ApfLayerApplication::RemoveChildApplication(child);
}
