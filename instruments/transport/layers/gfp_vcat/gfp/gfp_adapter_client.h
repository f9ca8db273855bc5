#pragma once
// What a GFP-F adapter host does as its client layer comes and goes: the
// client is a test pattern or (anything else) the external Ethernet
// interface, and the GFP global host of its direction, the adapter's
// grandparent, learns whether a client is attached.
#include "instruments/transport/test_case/handler/apf_test_application.h"

// Until the pattern applications land, a pattern client is told by its
// identifier ("PtrnGfpRx_1", "PtrnGfpTx_1").
bool IsGfpPatternClient(const ApfTestApplication& client);

// `Global` the GFP global host of the adapter's direction; a grandparent
// of another kind is not called, and a trace says so.
template <class Global>
void TellGfpGlobalOfClient(const ApfTestApplication& adapter, bool attached);

// A client added: each of the adapter's `controllers` learns its kind,
// the grandparent that one is attached, the base keeps the child, and each
// controller is evaluated again.
template <class Global, class Keep, class... Controllers>
void AddGfpAdapterClient(const ApfTestApplication& adapter, const ApfTestApplication* client, Keep keep,
                         Controllers&... controllers) {
    const bool pattern = client && IsGfpPatternClient(*client);
    (controllers.SetClient(pattern), ...);
    TellGfpGlobalOfClient<Global>(adapter, true);
    keep();
    (controllers.Update(nullptr, nullptr), ...);
}
