// The GFP layers of one channel over the module link to the module peer,
// beside their baseline measured in the same run.
//
// ExtensionMode: a client's transmit ExtensionMode put, 0 and 1 in turn,
// until the layers below have settled (the put returns once the channel's
// controllers have made the channel identifier's state, the error-type
// sets and both overhead records follow it, and the adapter's largest
// packet, each record that changed sent and acknowledged by the peer),
// beside as many bare update round trips as that put sent. Counters
// "put_p50_us", "round_trips_p50_us", "x_round_trips"; aim: within 1.5.
#include <benchmark/benchmark.h>

#include "bench/bare_record.h"
#include "bench/fresh_root.h"
#include "instruments/transport/layers/gfp_vcat/gfp/tests/gfp_stack.h"
#include "outside/module_peer/module_peer.h"

namespace {

constexpr int kRounds = 300;

using gfp_testing::GfpStack;
using quor::bench::OneMember;

void BM_ExtensionMode(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        gfp_testing::GfpTestRig rig(true);
        OneMember bare;
        rig.application.manager.Register(&bare, true);
        bare.RegisterOwner(&rig.owner);
        ModulePeer& peer = rig.application.platform.Peer();
        {
            GfpStack gfp(rig.application, rig.owner, rig.handler);
            // A client watches the transmit records: their rules run.
            DbObject* const watched[] = {&gfp.channel_tx.GetConfiguration(), &gfp.channel_tx.GetInjection(),
                                         &gfp.channel_tx.GetOhInjection(0), &gfp.channel_tx.GetOhInjection(1),
                                         &gfp.adapter_tx.GetConfiguration()};
            for (DbObject* record : watched) record->SetVisibility(true);
            CComPtr<IDispatch> found;
            rig.interfaces.GetInterface(GfpStack::kTx + "Configuration", &found.p);
            CComQIPtr<IGfpConfigurationTx> configuration(found);
            for (auto _ : state) {
                if (!configuration) {
                    state.SkipWithError("no GFP transmit configuration");
                    break;
                }
                quor::bench::TimeAgainstRoundTrips(
                    state, peer, bare, 2 * kRounds, [](int) { return true; }, [&](int i) {
                        return SUCCEEDED(configuration->put_ExtensionMode(static_cast<EGfpExi>((i + 1) & 1)));
                    });
            }
        }
        bare.UnregisterOwner(&rig.owner);
        rig.application.manager.Unregister(&bare);
    }
    CoUninitialize();
}
BENCHMARK(BM_ExtensionMode)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
