/*
 * Recognises a pattern client by its name and passes the client's coming or going up to the GFP
 * global host two levels above the adapter.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_adapter_client.h"

#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "platform/win/debug_output.h"

bool IsGfpPatternClient(const ApfTestApplication& client) {
    return client.GetIdentifier().GetName().starts_with("Ptrn");
}

template <class Global>
void TellGfpGlobalOfClient(const ApfTestApplication& adapter, bool attached) {
    const ApfTestApplication* parent = adapter.GetParentApplication();
    // A missing parent, a missing grandparent and one of another type all end as null here, so one
    // test covers the three.
    auto* global = dynamic_cast<Global*>(parent ? parent->GetParentApplication() : nullptr);
    if (!global) {
        quor::win::trace(adapter.GetIdentifier().GetName() + ": no GFP global grandparent of its direction");
        return;
    }
    global->SetClientAttached(attached);
}

// The template's body is visible in this file alone, so a further global host type needs its own
// instantiation here or its callers will not link.
template void TellGfpGlobalOfClient<TestAppGfpGlobalRxHost>(const ApfTestApplication&, bool);
template void TellGfpGlobalOfClient<TestAppGfpGlobalTxHost>(const ApfTestApplication&, bool);
