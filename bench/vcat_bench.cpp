// A transmit group of 21 members over the module link to the module peer,
// beside its baseline measured in the same run.
//
// Apply: a client's ApplyNewSequenceIndicator on "VcgTx", from the call to
// its return: the apply event, the uniqueness walk over the 21 members, the
// 21 member controllers taking their new values and every send acknowledged
// by the peer. Each round gives every member a new, unique SQ first. Beside
// it as many bare update round trips as the apply sent. Counters
// "apply_p50_us", "apply_p99_us", "round_trips_p50_us", "sends_per_apply"
// and "x_round_trips"; aim: within 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bare_record.h"
#include "bench/fresh_root.h"
#include "bench/round_timing.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_tx_host.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"
#include "outside/module_peer/module_peer.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace {

constexpr int kRounds = 200;
constexpr int kMembers = 21;
const std::string kGroupPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/Vcg[@id='1']/";

using quor::bench::OneMember;
using quor::bench::RoundMicros;

// Takes its samples by value, so the caller's vector keeps its round order and can be used again
// afterwards.
double Median(std::vector<double> values) { return quor::bench::PercentilesOf(std::move(values)).p50; }

// A stopped test: the members' own SQs are the ones applied.
class StoppedHandler : public app_testing::RecordingHandler {
public:
    DbTestState* GetTestState() const override { return &state; }
    // Mutable because GetTestState is const yet hands out a writable pointer; the benchmark also
    // registers this object and sets it directly.
    mutable DbTestState state{DbObjectIdentifier("TestCaseHandler", "State")};
};

// A template, since the group host and the member hosts are different types that go through the
// same layer set-up.
template <class Application>
void Build(Application& layer, app_testing::DatabaseApplication& application, DbOwner& owner) {
    layer_testing::MakeLayer(layer, application, owner);
}

void BM_Apply(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        // The inner block makes every COM pointer, host and database object go out of scope before
        // CoUninitialize runs at the end.
        app_testing::DatabaseApplication application(true);
        quor::transport::ComInterfaceManager interfaces;
        application.SetInterfaceManager(&interfaces);
        DbOwner owner;
        StoppedHandler handler;
        handler.SetMainApp(&application);
        handler.CreateDbObjects();
        handler.GetTchAppParam()->RegisterOwner(&owner);
        handler.GetInjection()->RegisterOwner(&owner);
        application.manager.Register(&handler.state, false);
        handler.state.RegisterOwner(&owner);
        handler.state.TestState().Set(TestStateMonitoringStopped);

        // Declared before the members because each of them is constructed with a pointer to it.
        // Locals are destroyed in reverse order, so the group outlives its members.
        TestAppVcgTxHost group;
        Build(group, application, owner);
        std::vector<std::unique_ptr<TestAppVcgMemberTxHost>> members;
        std::vector<std::unique_ptr<ApfTestApplication>> paths;
        // The identifiers are odd numbers from 119 (k = 1) to 159 (k = 21), which keeps them apart
        // from the path applications below, numbered 32 to 52.
        for (int k = 1; k <= kMembers; ++k)
            members.push_back(std::make_unique<TestAppVcgMemberTxHost>(
                ApfIdentifier("VcgMemberTx_" + std::to_string(k), 117 + 2 * k), &group));
        for (auto& member : members) Build(*member, application, owner);
        group.JoinTestStructure(&handler);
        group.Mount(kGroupPath, 0);
        // Path, position and member type are set before Mount. Path ids count from one and
        // positions from zero: k = 1 gives Au4v[@id='1'] at position {0, 0, 0, 0}, k = 21 gives
        // Au4v[@id='21'] at {20, 0, 0, 0}.
        for (int k = 1; k <= kMembers; ++k) {
            TestAppVcgMemberTxHost& member = *members[k - 1];
            auto& parameters = static_cast<DbVcgMemberAppParam&>(*member.GetAppParam());
            const std::string data_path = kGroupPath + "Au4v[@id='" + std::to_string(k) + "']/";
            parameters.SetDataPath(data_path);
            parameters.SetPosition({k - 1, 0, 0, 0});
            parameters.SetVcgMemberType(13);
            member.JoinTestStructure(&handler);
            member.Mount(data_path, 0);
            // Held through unique_ptr so that the reference given to AddMember stays valid when
            // the vector grows.
            paths.push_back(std::make_unique<ApfTestApplication>(ApfIdentifier("SdhHpFGTx_" + std::to_string(k), 31 + k)));
            group.GetGroup().AddMember(member, *paths.back());
        }
        // The group's injection object is looked up by its path, as a client would reach it. If
        // the lookup or the query for IVcgInjection yields nothing, the pointer stays null and the
        // loop below reports an error instead of calling through it.
        CComPtr<IDispatch> found;
        interfaces.GetInterface(kGroupPath + "Injection", &found.p);
        CComQIPtr<IVcgInjection> injection(found);
        OneMember bare;
        application.manager.Register(&bare, true);
        bare.RegisterOwner(&owner);
        ModulePeer& peer = application.platform.Peer();

        std::vector<double> applies, trips;
        std::size_t sends = 0;
        for (auto _ : state) {
            if (!injection) {
                state.SkipWithError("no injection object");
                break;
            }
            // SkipWithError does not leave the function, so the condition tests for an error and
            // ends the rounds after the first failure.
            for (int round = 1; round <= kRounds && !state.error_occurred(); ++round) {
                // A rotation, so the values stay unique and each member's value differs from the
                // round before. In round 1 members 0 to 20 get 1, 2, ... 20, 0; in round 200
                // member 0 gets 200 % 21 = 11. This is done outside the timed part.
                for (int k = 0; k < kMembers; ++k)
                    members[k]->GetInjection().Sequence().SetValue(static_cast<std::uint32_t>((k + round) % kMembers));
                // Read after the new values are set, so that only messages counted during the
                // apply enter the difference.
                const std::size_t before = peer.MessageCount();
                applies.push_back(RoundMicros([&] {
                    if (FAILED(injection->ApplyNewSequenceIndicator())) state.SkipWithError("the apply was refused");
                }));
                const std::size_t sent = peer.MessageCount() - before;
                if (sent == 0) state.SkipWithError("the apply sent nothing");
                sends = sent;
                // The baseline repeats exactly as many updates as this round's apply sent, right
                // after it, so both timings come from the same conditions.
                trips.push_back(RoundMicros([&] {
                    for (std::size_t trip = 0; trip < sent; ++trip) {
                        // The value changes before each update, so no trip repeats the previous
                        // one's content.
                        bare.value.Set(bare.value.GetValue() + 1);
                        if (!bare.Update()) state.SkipWithError("not acknowledged");
                    }
                }));
            }
        }
        // A failed run publishes no counters, and the check for samples keeps the index and the
        // medians below from working on empty vectors.
        if (!state.error_occurred() && !applies.empty()) {
            std::vector<double> sorted = applies;
            std::sort(sorted.begin(), sorted.end());
            state.counters["apply_p50_us"] = Median(applies);
            // With 200 samples the index is 200 * 99 / 100 = 198, the second largest. The integer
            // division stays below the size for any non-empty vector.
            state.counters["apply_p99_us"] = sorted[sorted.size() * 99 / 100];
            state.counters["round_trips_p50_us"] = Median(trips);
            state.counters["sends_per_apply"] = static_cast<double>(sends);
            state.counters["x_round_trips"] = Median(applies) / Median(trips);
        }
        bare.UnregisterOwner(&owner);
        application.manager.Unregister(&bare);
        // Both interface pointers are let go before DestroyComObjects takes down the objects
        // behind them.
        injection.Release();
        found.Release();
        std::vector<ApfTestApplication*> all{&group};
        for (auto& member : members) all.push_back(member.get());
        // Each teardown step finishes for the group and all members before the next begins, so no
        // application loses its controllers or objects while another is still in the test
        // structure.
        for (ApfTestApplication* each : all) each->LeaveTestStructure();
        for (ApfTestApplication* each : all) each->DestroyControllers();
        for (ApfTestApplication* each : all) each->DestroyComObjects();
        for (ApfTestApplication* each : all) each->DestroyDbObjects();
        // The state was registered by hand after CreateDbObjects, so it is also taken out by hand,
        // before the handler destroys its own objects.
        application.manager.Unregister(&handler.state);
        handler.DestroyDbObjects();
    }
    CoUninitialize();
}
// One iteration is enough because the function runs its own 200 rounds. The time the framework
// prints covers applies and baseline trips together; the counters hold the separate results.
BENCHMARK(BM_Apply)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
