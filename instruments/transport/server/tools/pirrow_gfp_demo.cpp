/*
 * Mounts a GFP line with an Ethernet client and checks what the instrument serves for it. Walk
 * places the tree, finds the six GFP applications in the factory and counts the objects reachable
 * by key. It then changes the transmit settings step by step and reads back how the offered error
 * types and the largest packet follow. Last, the peer reports a receive counter and the walk waits
 * for it to show. The figures are printed as they come, and the exit status is 0 only when all of
 * them match.
 */
#include "instruments/transport/server/tools/pirrow_gfp_demo.h"

#include <string>

#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "outside/module_peer/module_peer.h"
#include "platform/com/ccomvariant.h"

namespace {

using pirrow_demo::Find;
using pirrow_demo::Instance;
using pirrow_demo::KeyCount;
using pirrow_demo::Listed;
using pirrow_demo::Print;
using pirrow_demo::WaitFor;

// A GFP node in the AU-4, the external Ethernet interface its client.
constexpr pirrow_demo::TreeStep kGfpOverEthernet[] = {{49, 0, "GFP at 1"}, {47, 0, "external Ethernet at 1"}};

// The six GFP applications the factory made, each where the tree mounted it.
struct Layers {
    // Each pointer is null when the factory has no such application, or has one of another type;
    // test All() before using them.
    TestAppGfpGlobalRxHost* global_rx;
    TestAppGfpGlobalTxHost* global_tx;
    TestAppGfpSignalRxHost* channel_rx;
    TestAppGfpSignalTxHost* channel_tx;
    TestAppGfpFAdapterRxHost* adapter_rx;
    TestAppGfpFAdapterTxHost* adapter_tx;

    bool All() const { return global_rx && global_tx && channel_rx && channel_tx && adapter_rx && adapter_tx; }
};

Layers FindLayers(ApfSubAppFactory& factory) {
    // The values follow the member order of Layers, receiver before transmitter. Name and number
    // together form the identifier that is looked up.
    return {Find<TestAppGfpGlobalRxHost>(factory, "GfpRx", 110),
            Find<TestAppGfpGlobalTxHost>(factory, "GfpTx", 109),
            Find<TestAppGfpSignalRxHost>(factory, "GfpSignalRx", 112),
            Find<TestAppGfpSignalTxHost>(factory, "GfpSignalTx", 111),
            Find<TestAppGfpFAdapterRxHost>(factory, "GfpFAdapterRx", 114),
            Find<TestAppGfpFAdapterTxHost>(factory, "GfpFAdapterTx", 113)};
}

template <class Host>
int Keys(quor::transport::IPirrow& pirrow, const Host& host) {
    // The host's description serves as the path in front of each record's own key.
    return KeyCount(pirrow, host.GetDescription(), host);
}

// With no injection object, or no list returned, the text is "{}", which matches neither of the
// lists expected in Walk.
std::string ErrorTypes(IGfpChannelInjection* injection) {
    CComPtr<IErrorTypeList> list;
    if (injection) injection->GetAvailableErrorTypes(ErrorGenerationModeManual, &list.p);
    return Listed(list.p, false);
}

// Answers -1 for a missing object, a refused query or a value that does not convert, so a failure
// cannot pass for a size. The conversion to VT_I4 is what makes lVal the member to read.
LONG LargestPacket(IGfpFAdapterConfigurationTx* configuration) {
    CComVariant maximum;
    CComBSTR member(u"InternalPacketSize");
    if (!configuration || FAILED(configuration->GetMemberMaxValue(member, &maximum))) return -1;
    return maximum.ChangeType(VT_I4) == S_OK ? maximum.lVal : -1;
}

// The peer reports 7 frames on the first counter of the GFP receiver.
LONG ReportedFrames(quor::transport::IPirrow& pirrow, ModulePeer& peer, const std::string& path) {
    auto statistic = Instance<IGfpStatisticRx>(pirrow, path + "Statistic");
    if (!statistic) return -1;
    // A local record that stands for the module's copy. Its identifier yields the key under which
    // Report sends it, so it has to name the statistic the instrument serves.
    DbGfpGlobalStatisticRx reported(DbObjectIdentifier("GfpRx", "Statistic"));
    reported.FindCounter(GfpCounterTypeRxTotalFrame)->SetValue(CounterContainer(7));
    pirrow_demo::Report(peer, reported);
    LONG frames = -1;
    // The update is applied by another task, so the counter is polled. At the timeout `frames`
    // holds the last value read, or -1 if none could be read.
    WaitFor([&] {
        CComPtr<ICounter> counter;
        CComVariant total;
        // The currency type serves only as a carrier for 64 bits: the raw int64 is the count
        // itself, so 7 frames read as 7 and not as 70000.
        if (SUCCEEDED(statistic->GetCounter(GfpCounterTypeRxTotalFrame, &counter.p)) && counter &&
            SUCCEEDED(counter->get_TotalCount(&total)) && total.vt == VT_CY)
            frames = static_cast<LONG>(total.cyVal.int64);
        return frames == 7;
    });
    return frames;
}

int Walk(quor::transport::ComPirrow& instrument, ModulePeer& peer, const Print& print) {
    auto& pirrow = static_cast<quor::transport::IPirrow&>(instrument);
    if (!pirrow_demo::PlaceInTree(pirrow, print, true, kGfpOverEthernet)) return 1;
    ApfSubAppFactory* factory = instrument.GetApplication()->GetSubAppFactory();
    // Without a factory the pointers are all null, which the check below reports as not mounted.
    const Layers layers = factory ? FindLayers(*factory) : Layers{};
    // All() comes first because the wait uses adapter_tx. The tree mounts in the background, so
    // both keys of that adapter are awaited before any counting starts.
    if (!layers.All() || !WaitFor([&] { return Keys(pirrow, *layers.adapter_tx) == 2; })) {
        print("The GFP layers are not mounted");
        return 1;
    }
    const int keys[] = {Keys(pirrow, *layers.global_rx),  Keys(pirrow, *layers.global_tx),
                        Keys(pirrow, *layers.channel_rx), Keys(pirrow, *layers.channel_tx),
                        Keys(pirrow, *layers.adapter_rx), Keys(pirrow, *layers.adapter_tx)};
    int total = 0;
    std::string counts;
    // The comma operator keeps two steps in one statement: the sum grows, and the count joins the
    // text with ", " before all but the first.
    for (int each : keys) total += each, counts += (counts.empty() ? "" : ", ") + std::to_string(each);
    print("GFP keys: " + std::to_string(total) + " (GfpRx, GfpTx, GfpSignalRx, GfpSignalTx, GfpFAdapterRx, "
          "GfpFAdapterTx: " + counts + ")");

    const std::string& tx = layers.global_tx->GetDescription();
    const std::string& channel = layers.channel_tx->GetDescription();
    auto global = Instance<IGfpConfigurationTx>(pirrow, tx + "Configuration");
    auto channel_configuration = Instance<IGfpChannelConfigurationTx>(pirrow, channel + "Configuration");
    auto injection = Instance<IGfpChannelInjection>(pirrow, channel + "Injection");
    auto adapter = Instance<IGfpFAdapterConfigurationTx>(pirrow, layers.adapter_tx->GetDescription() + "Configuration");
    // The bracketed part of the key selects the overhead object of the data frames.
    auto data = Instance<IGfpChannelOhInjection>(pirrow, channel + "OhInjection[@frame='data']");
    if (!global || !channel_configuration || !injection || !adapter || !data) {
        print("A GFP transmit object is missing");
        return 1;
    }
    // Switched off explicitly, so the first packet size does not depend on the setting the layer
    // starts with.
    channel_configuration->put_ClientDataPfiGenerationStatus(VARIANT_FALSE);
    const LONG plain = LargestPacket(adapter);
    print("ExtensionMode 0, data frames without payload FCS: the adapter's largest packet " + std::to_string(plain));
    channel_configuration->put_ClientDataPfiGenerationStatus(VARIANT_TRUE);
    // Taken before the extension mode changes: {0, 1, 4} here, and the linear mode must add 2 and
    // 3.
    const std::string without = ErrorTypes(injection);
    print("ExtensionMode 0, data payload FCS on: the channel's GetAvailableErrorTypes(0) " + without);
    const HRESULT put = global->put_ExtensionMode(GfpExiLinear);
    const std::string with = ErrorTypes(injection);
    // Expected 8 below the first reading, 65523 against 65531. Both the payload FCS and the
    // extension mode have changed in between, so the difference belongs to the two together.
    const LONG shorter = LargestPacket(adapter);
    print("ExtensionMode 1 (" + pirrow_demo::Hex(static_cast<unsigned>(put)) + "): GetAvailableErrorTypes(0) " + with +
          ", the adapter's largest packet " + std::to_string(shorter));
    // Starts at -1, so a get_Upi that writes nothing cannot match the expected 1.
    LONG upi = -1;
    data->get_Upi(&upi);
    print("The data frames' Upi: " + std::to_string(upi));
    const LONG frames = ReportedFrames(pirrow, peer, layers.global_rx->GetDescription());
    print("GfpRx GetCounter(0) after the peer's 7: " + std::to_string(frames));
    // Total 18 is the sum over the six layers. As each figure has been printed already, a failing
    // run shows which one differs.
    const bool shown = total == 18 && plain == 65531 && without == "{0, 1, 4}" && with == "{0, 1, 2, 3, 4}" &&
                       shorter == 65523 && upi == 1 && frames == 7;
    // `put` is checked on its own, so a refused extension mode fails the run even if the figures
    // agree.
    return shown && SUCCEEDED(put) ? 0 : 1;
}

}  // namespace

int RunGfpDemo(const std::string& config, const Print& print) {
    // Adds `print` to the two arguments RunOverPeer supplies. Capturing by reference is enough, as
    // the walk runs before this call returns.
    return pirrow_demo::RunOverPeer(config, print, [&](quor::transport::ComPirrow& instrument, ModulePeer& peer) {
        return Walk(instrument, peer, print);
    });
}
