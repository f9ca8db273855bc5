// The optical connector's laser cut-off over the module link to the module
// peer, beside its baseline measured in the same run.
//
// InventoryUpdate: the module announces a new transceiver (its inventory
// update, alternately an STM-16 and an STM-4 SFP below an STM-16 line),
// from the peer's send until the cut-off object has reached the peer and
// the laser LED has been set: the update applied, merged into the host's
// inventory, the cut-off evaluated, sent and acknowledged, the LED
// switched. Beside it as many bare update round trips as updates crossed
// the link: the module's own and each the host sent. Counters
// "update_p50_us", "update_p99_us", "round_trips_p50_us",
// "updates_per_round" and "x_round_trips"; aim: within 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bench/bare_record.h"
#include "bench/fresh_root.h"
#include "bench/round_timing.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/layers/physical/optical/test_app_opc_tx_host.h"
#include "instruments/transport/layers/physical/optical/tests/optical_application.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"
#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/peer_inventory.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace {

constexpr int kRounds = 200;
const std::string kPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/";

using quor::bench::OneMember;
using quor::bench::RoundMicros;

double Median(std::vector<double> values) { return quor::bench::PercentilesOf(std::move(values)).p50; }

std::vector<std::uint8_t> Inventory(const std::string& speed) {
    DbModInv empty(DbObjectIdentifier("ModInv", "ModuleInventoryInternal"), false);
    std::vector<std::uint8_t> buffer(1024);
    DbBinaryStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    empty.Serialize(stream);
    buffer.resize(stream.GetSize());
    return InventoryWithSfpSpeeds(buffer, {speed});
}

void BM_InventoryUpdate(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        optical_testing::OpticalApplication application(true);
        application.Start();
        DbOwner owner;
        app_testing::RecordingHandler handler;
        handler.SetMainApp(&application);
        handler.CreateDbObjects();
        handler.GetTchAppParam()->RegisterOwner(&owner);
        handler.GetInjection()->RegisterOwner(&owner);
        TestAppOpcTxHost tx;
        layer_testing::MakeLayer(tx, application, owner);
        tx.GetLaserCutoff().SetVisibility(true);
        tx.JoinTestStructure(&handler);
        tx.Mount(kPath, 0);
        tx.GetConfiguration().LaserStatus().Set(true);
        ApfTestApplication child(ApfIdentifier("SdhRsTx", 30));
        child.SetMainApp(&application);
        child.SetAppParam(new DbAppParamBase(DbObjectIdentifier("SdhRsTx", "AppParam")));
        child.GetAppParam()->RegisterOwner(&owner);
        child.GetAppParam()->SetMapping(2);
        tx.AddChildApplication(&child);
        OneMember bare;
        application.manager.Register(&bare, true);
        bare.RegisterOwner(&owner);
        ModulePeer& peer = application.link.Peer();
        const std::vector<std::uint8_t> bodies[] = {Inventory("STM-16"), Inventory("STM-4")};

        std::vector<double> updates, trips;
        std::size_t sends = 0;
        for (auto _ : state) {
            for (int i = 0; i < kRounds && !state.error_occurred(); ++i) {
                const bool lit = i % 2 == 0;  // STM-16 carries the line, STM-4 does not
                const std::size_t before = peer.MessageCount();
                updates.push_back(RoundMicros([&] {
                    AnnounceInventory(peer, bodies[lit ? 0 : 1]);
                    if (!peer.WaitForMessages(before + 1, 5000) || !application.led.WaitFor(lit))
                        state.SkipWithError("the cut-off did not follow the update");
                }));
                const std::size_t sent = peer.MessageCount() - before + 1;  // the module's update too
                sends = sent;
                trips.push_back(RoundMicros([&] {
                    for (std::size_t trip = 0; trip < sent; ++trip) {
                        bare.value.Set(bare.value.GetValue() + 1);
                        if (!bare.Update()) state.SkipWithError("not acknowledged");
                    }
                }));
            }
        }
        if (!state.error_occurred() && !updates.empty()) {
            std::vector<double> sorted = updates;
            std::sort(sorted.begin(), sorted.end());
            state.counters["update_p50_us"] = Median(updates);
            state.counters["update_p99_us"] = sorted[sorted.size() * 99 / 100];
            state.counters["round_trips_p50_us"] = Median(trips);
            state.counters["updates_per_round"] = static_cast<double>(sends);
            state.counters["x_round_trips"] = Median(updates) / Median(trips);
        }
        bare.UnregisterOwner(&owner);
        application.manager.Unregister(&bare);
        tx.RemoveChildApplication(&child);
        tx.Unmount();
        tx.LeaveTestStructure();
        tx.DestroyControllers();
        tx.DestroyComObjects();
        tx.DestroyDbObjects();
        child.DestroyDbObjects();
        handler.DestroyDbObjects();
    }
    CoUninitialize();
}
BENCHMARK(BM_InventoryUpdate)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
