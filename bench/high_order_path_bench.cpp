// The high-order paths of an STM-16: the 22 receivers and 22 foreground
// transmitters (with the receivers' error performance records) joined to a
// test and mounted, then unmounted and taken out of it, beside as many bare
// record resets and interface registrations as the hosts make, in one run,
// over a database whose platform records what it is sent. Counters:
// "hosts_us" (one round of the 44 hosts), "bare_us" (its baseline), their
// 50th percentiles over the rounds, and "x_bare"; aim: within 1.3 times.
// The same in this thread's CPU time: "hosts_cpu_us", "bare_cpu_us",
// "x_bare_cpu".
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bare_record.h"
#include "bench/fresh_root.h"
#include "bench/round_timing.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace {

constexpr int kPaths = 22;
constexpr int kRounds = 40;
const std::string kPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/";

struct Line {
    Line() {
        application.manager.SetAnswerWait(0);
        application.SetInterfaceManager(&interfaces);
        handler.SetMainApp(&application);
        handler.CreateDbObjects();
        handler.GetTchAppParam()->RegisterOwner(&owner);
        handler.GetInjection()->RegisterOwner(&owner);
        for (int index = 0; index < kPaths; ++index) {
            const std::string suffix = index ? "_" + std::to_string(index) : "";
            hosts.push_back(std::make_unique<TestAppHpRxHost>(ApfIdentifier("SdhHpRx" + suffix, 53 + index)));
            hosts.push_back(std::make_unique<TestAppFgHpTxHost>(ApfIdentifier("SdhHpFGTx" + suffix, 31 + index)));
        }
        for (auto& host : hosts) {
            layer_testing::MakeLayer(*host, application, owner);
            host->GetAppParam()->SetMapping(12);
            host->GetAppParam()->SetStandard(3);
            records += host->GetInjectionObjects().size() + host->GetStatisticObjects().size();
        }
        // A layer object for the baseline to enter under its keys.
        ApfTestApplication& first = *hosts.front();
        first.JoinTestStructure(&handler);
        first.Mount(kPath, 0);
        interfaces.GetInterface(kPath + "Injection", &object.p);
        first.Unmount();
        first.LeaveTestStructure();
        application.manager.Register(&bare, false);
        bare.RegisterOwner(&owner);
        bare.SetVisibility(true);
    }
    ~Line() {
        for (auto& host : hosts) {
            host->DestroyControllers();
            host->DestroyComObjects();
            host->DestroyDbObjects();
        }
        application.manager.Unregister(&bare);
        handler.DestroyDbObjects();
        application.manager.Stop();
    }
    // Not inlined, so that a profiler can count each side alone.
    [[gnu::noinline]] void Hosts() {
        for (auto& host : hosts) {
            host->JoinTestStructure(&handler);
            host->Mount(kPath + host->GetIdentifier().GetName() + "/", 0);
        }
        for (auto& host : hosts) {
            host->Unmount();
            host->LeaveTestStructure();
        }
    }
    // Each record of the hosts reset and sent, its key entered and removed.
    [[gnu::noinline]] void Bare() {
        for (std::size_t record = 0; record < records; ++record) {
            DbAccessKey key(&bare);
            bare.value.Set(static_cast<std::uint32_t>(record));
            bare.Update();
            const std::string entry = kPath + std::to_string(record);
            interfaces.AddInterface(entry, object);
            interfaces.RemoveInterface(entry);
        }
    }

    app_testing::DatabaseApplication application;
    quor::transport::ComInterfaceManager interfaces;
    DbOwner owner;
    app_testing::RecordingHandler handler;
    std::vector<std::unique_ptr<ApfTestApplication>> hosts;
    quor::bench::OneMember bare;
    std::size_t records = 0;
    CComPtr<IDispatch> object;
};

// A round's wall time, and the CPU time of this thread in it: on a loaded
// machine a round the scheduler interrupts counts only in the first.
struct Rounds {
    template <class Round>
    void Time(Round round) {
        double on_cpu = 0;
        wall.push_back(quor::bench::RoundMicros([&] { on_cpu = quor::bench::RoundMicros<quor::bench::ThreadCpuClock>(round); }));
        cpu.push_back(on_cpu);
    }
    std::vector<double> wall, cpu;
};

// The two rounds alternate, so that both meet the same load.
void BM_JoinAndMount(benchmark::State& state) {
    Line line;
    for (auto _ : state) {
        Rounds hosts, bare;
        for (int round = 0; round < kRounds; ++round) {
            hosts.Time([&] { line.Hosts(); });
            bare.Time([&] { line.Bare(); });
            line.application.platform.Take();
        }
        using quor::bench::PercentilesOf;
        const double h = PercentilesOf(hosts.wall).p50, b = PercentilesOf(bare.wall).p50;
        const double hc = PercentilesOf(hosts.cpu).p50, bc = PercentilesOf(bare.cpu).p50;
        state.counters["hosts_us"] = h;
        state.counters["bare_us"] = b;
        state.counters["x_bare"] = h / b;
        state.counters["hosts_cpu_us"] = hc;
        state.counters["bare_cpu_us"] = bc;
        state.counters["x_bare_cpu"] = hc / bc;
        state.counters["records"] = static_cast<double>(line.records);
    }
}
BENCHMARK(BM_JoinAndMount)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
