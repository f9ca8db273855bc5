// The service disruption receiver over the module link to the module peer,
// beside its baseline measured in the same run.
//
// LayerPut: a client's Layer put on "SdtRx_1" that moves the selection
// between the two linked layers (the multiplex section, SDT layer 4, and
// the sample layer, 13), from the call to its return: the previous layer's
// selection cleared, the new one linked, its trigger written, and every
// update acknowledged by the peer. Beside it as many bare update round
// trips as the put sent. Counters "put_p50_us", "put_p99_us",
// "round_trips_p50_us", "sends_per_put" and "x_round_trips"; aim: within
// 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "bench/bare_record.h"
#include "bench/fresh_root.h"
#include "bench/round_timing.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/layers/common/tests/sample_layer.h"
#include "instruments/transport/layers/physical/sdt/test_app_sdt_rx_host.h"
#include "instruments/transport/layers/physical/sdt/tests/sdt_application.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "outside/module_peer/module_peer.h"

namespace {

// With 200 samples, 100 for each layer, the p99 index is 200 * 99 / 100 = 198, the second largest
// value.
constexpr int kRounds = 200;
const std::string kLayerPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/";
const std::string kDataPath = kLayerPath + "Pattern/";
const std::string kSdtPath = "/Pirrow/ServiceDisruption[@id='1']/";

using quor::bench::OneMember;
using quor::bench::RoundMicros;

double Median(std::vector<double> values) { return quor::bench::PercentilesOf(std::move(values)).p50; }

// Builds the application once, then times each put in turn with its own baseline. An error only
// marks the state and ends the loops, so the teardown at the end still runs.
void BM_LayerPut(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        sdt_testing::Application application(true);
        DbOwner owner;
        auto* handler = new app_testing::RecordingHandler;
        auto* ms = new TestAppMsRxHost;
        auto* e1 = new sample::SmplRx;
        auto* sdt = new TestAppSdtRxHost;
        for (ApfSubApplication* each : std::initializer_list<ApfSubApplication*>{handler, ms, e1, sdt})
            application.factory.Add(each);
        application.factory.CreateDbObjects();
        application.factory.CreateComObjects();
        application.factory.CreateControllers();
        for (DbObject* record : std::initializer_list<DbObject*>{handler->GetTchAppParam(), handler->GetInjection(),
                                                                 handler->GetStructure()})
            record->RegisterOwner(&owner);
        sdt_testing::MountLayer(*ms, *handler, owner, kLayerPath);
        sdt_testing::MountLayer(*e1, *handler, owner, kLayerPath);
        DbTestLeafBranchStructure& leaves = *handler->GetLeafBranchStructure();
        // Both layers are entered before the map is stored, and it is stored under the path that
        // becomes the active data path below. An entry ties a layer number to an application name.
        leaves.AddFirstMapEntry(ESdtLayerMs, "SdhMsRx");
        leaves.AddFirstMapEntry(ESdtLayerE1, "SmplRx");
        leaves.StoreFirstMap(kDataPath);
        DbSdtAppParam& parameters = sdt->GetSdtAppParam();
        parameters.RegisterOwner(&owner);
        // Auto update is off while the three values are set, and one Update call follows for them
        // together; it is switched on again before the mount.
        parameters.SetAutoUpdate(false);
        parameters.SetReserved(true);
        parameters.SetActiveDataPath(kDataPath);
        parameters.SetActiveTCH("TestCaseHandler");
        parameters.Update();
        parameters.SetAutoUpdate(true);
        sdt->Mount(kSdtPath, 0);
        CComPtr<IDispatch> found;
        application.interfaces.GetInterface(kSdtPath + "SdtConfiguration", &found.p);
        // Null when no object was found or it lacks the interface; the loop checks this before the
        // first put.
        CComQIPtr<ISdtConfigurationRx> configuration(found);
        OneMember bare;
        application.manager.Register(&bare, true);
        bare.RegisterOwner(&owner);
        ModulePeer& peer = application.platform.Peer();

        std::vector<double> puts, trips;
        std::size_t sends = 0;
        for (auto _ : state) {
            if (!configuration) {
                state.SkipWithError("no configuration object");
                break;
            }
            for (int i = 0; i < kRounds && !state.error_occurred(); ++i) {
                // Round 0 selects the sample layer, round 1 the multiplex section, round 2 the
                // sample layer again, so each put after the first has the other layer's selection
                // to clear.
                const ESdtLayer layer = i % 2 == 0 ? ESdtLayerE1 : ESdtLayerMs;
                // Read outside the timed call. The baseline trips of the round before are already
                // in this count, so the difference leaves them out.
                const std::size_t before = peer.MessageCount();
                puts.push_back(RoundMicros([&] {
                    if (FAILED(configuration->put_Layer(layer))) state.SkipWithError("the put was refused");
                }));
                const std::size_t sent = peer.MessageCount() - before;
                // With no messages there would be no baseline trips either, and the ratio would
                // divide by almost nothing.
                if (sent == 0) state.SkipWithError("the put sent nothing");
                sends = sent;
                // One sample covers all the trips together: a put that sent 6 messages is set
                // against 6 updates in a row, not against one.
                trips.push_back(RoundMicros([&] {
                    for (std::size_t trip = 0; trip < sent; ++trip) {
                        bare.value.Set(bare.value.GetValue() + 1);
                        if (!bare.Update()) state.SkipWithError("not acknowledged");
                    }
                }));
            }
        }
        if (!state.error_occurred() && !puts.empty()) {
            std::vector<double> sorted = puts;
            std::sort(sorted.begin(), sorted.end());
            state.counters["put_p50_us"] = Median(puts);
            state.counters["put_p99_us"] = sorted[sorted.size() * 99 / 100];
            state.counters["round_trips_p50_us"] = Median(trips);
            state.counters["sends_per_put"] = static_cast<double>(sends);
            state.counters["x_round_trips"] = Median(puts) / Median(trips);
        }
        // The record is a local that dies before the owner and the application, so both have to
        // let go of it here.
        bare.UnregisterOwner(&owner);
        application.manager.Unregister(&bare);
        // The client's references are dropped before the unmount and before DestroyComObjects.
        configuration.Release();
        found.Release();
        sdt->Unmount();
        for (ApfTestApplication* layer : std::initializer_list<ApfTestApplication*>{ms, e1}) {
            layer->Unmount();
            layer->LeaveTestStructure();
        }
        application.factory.DestroyControllers();
        application.factory.DestroyComObjects();
        application.factory.DestroyDbObjects();
    }
    // Stands outside the inner block, because the smart pointers and the application in it must be
    // gone before COM is closed for this thread.
    CoUninitialize();
}
// One iteration, since the rounds are counted inside; real time, since a put waits for the peer
// and CPU time would not show that.
BENCHMARK(BM_LayerPut)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
