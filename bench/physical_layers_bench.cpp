// The external timing configurations over the module link to the module
// peer, beside their baseline measured in the same run.
//
// InterfaceType: a client's transmit InterfaceType put from DS1 to E1
// Bantam until both configurations have settled (the put returns once
// both directions' controllers have made their passes, copied and sent
// what changed, each update acknowledged by the peer), beside as many bare
// update round trips as that put sent. Counters "put_p50_us",
// "round_trips_p50_us", "x_round_trips"; aim: within 1.5.
#include <benchmark/benchmark.h>

#include "bench/bare_record.h"
#include "bench/fresh_root.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/physical/timing/tests/external_timing_start.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"
#include "outside/module_peer/module_peer.h"

namespace {

constexpr int kRounds = 300;

using quor::bench::OneMember;

void BM_InterfaceType(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        app_testing::DatabaseApplication application(true);
        quor::transport::ComInterfaceManager interfaces;
        application.SetInterfaceManager(&interfaces);
        DbOwner owner;
        OneMember bare;
        application.manager.Register(&bare, true);
        bare.RegisterOwner(&owner);
        ModulePeer& peer = application.platform.Peer();

        SubAppExternalTimingTxHost tx;
        SubAppExternalTimingRxHost rx;
        timing_testing::Start(tx, rx, application);
        CComPtr<IDispatch> found;
        interfaces.GetInterface("/Pirrow/ExternalTimingTx/Configuration", &found.p);
        CComQIPtr<IExternalTimingConfigurationTx> configuration(found);

        for (auto _ : state) {
            if (!configuration) {
                state.SkipWithError("no transmit configuration");
                break;
            }
            quor::bench::TimeAgainstRoundTrips(
                state, peer, bare, kRounds,
                [&](int) { return SUCCEEDED(configuration->put_InterfaceType(ExtTimingIfTypeDs1)); },
                [&](int) { return SUCCEEDED(configuration->put_InterfaceType(ExtTimingIfTypeE1Bantam)); });
        }
        configuration.Release();
        found.Release();
        timing_testing::Stop(tx, rx);
        bare.UnregisterOwner(&owner);
        application.manager.Unregister(&bare);
    }
    CoUninitialize();
}
BENCHMARK(BM_InterfaceType)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
