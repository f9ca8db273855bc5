// A test's start and stop through the injection object, beside the bare
// database update round trip, measured in the same run.
//
// StartStop: put RunningStatus -1 from state 3 until it returns in state 4,
// then 0 back to 3, alternately, against the module peer's test case
// reporting at once (one event round trip, one report applied by the
// message task, one wake-up each). Beside each, the Update of a one-member
// owned record until the peer's 203, on a link and peer of its own.
// Counters: p50 and p99 in microseconds of both, and the start's and
// stop's over the bare update ("x_update_p50", "x_update_p99").
// Aim: within three times the bare update.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/fresh_root.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/server/test_case_host/com_test_configuration.h"
#include "instruments/transport/server/test_case_host/com_test_injection.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "outside/module_peer/test_case_module.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 1000;

class OneMember : public DbObject {
public:
    OneMember() : DbObject(DbObjectIdentifier("Bench", "OneMember"), false) { AddMember(value); }
    void SetDefaults() override {}
    DbData<std::uint32_t> value{DbDataIdentifier("Value")};
};

struct Percentiles {
    double p50, p99;
};
Percentiles Of(std::vector<double> microseconds) {
    std::sort(microseconds.begin(), microseconds.end());
    return {microseconds[microseconds.size() / 2], microseconds[microseconds.size() * 99 / 100]};
}

template <class Round>
void Time(Round&& round, std::vector<double>& into) {
    const auto start = Clock::now();
    round();
    into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
}

// Until the message task has moved the state there; false after five seconds.
bool Reaches(host_testing::HostApplication& application, unsigned char state) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (application.State() != state)
        if (Clock::now() > deadline) return false; else std::this_thread::yield();
    return true;
}

void BM_StartStop(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        host_testing::HostApplication application;
        TestCaseModule module(application.Peer());
        application.AddTestNode();
        application.Start();
        application.handler->GetTchAppParam()->SetMountable(true);
        quor::transport::ComTestConfiguration& config = *application.handler->GetComConfiguration();
        quor::transport::ComTestInjection& injection = *application.handler->GetComInjection();
        config.ConfigureTestTree();
        config.Mount();
        if (!Reaches(application, TestStateMonitoringStopped)) state.SkipWithError("not mounted");

        app_testing::TestLink link(true);
        DbManager manager(link.Platform());
        OneMember record;
        DbOwner owner;
        manager.Register(&record, true);
        record.RegisterOwner(&owner);

        std::vector<double> switched, updated;
        bool running = false;
        auto toggle = [&] {
            running = !running;
            if (injection.put_RunningStatus(running ? VARIANT_TRUE : VARIANT_FALSE) != S_OK ||
                application.State() != (running ? TestStateMonitoringStarted : TestStateMonitoringStopped))
                state.SkipWithError("not switched");
        };
        auto update = [&] {
            record.value.Set(record.value.GetValue() + 1);
            if (!record.Update()) state.SkipWithError("not acknowledged");
        };
        for (auto _ : state) {
            switched.clear();
            updated.clear();
            for (int i = 0; i < kRounds && !state.error_occurred(); ++i) {
                Time(toggle, switched);
                Time(update, updated);
            }
        }
        if (!state.error_occurred()) {
            const Percentiles start_stop = Of(switched), bare = Of(updated);
            const std::pair<const char*, double> counters[] = {
                {"p50_us", start_stop.p50},          {"p99_us", start_stop.p99},
                {"update_p50_us", bare.p50},         {"update_p99_us", bare.p99},
                {"x_update_p50", start_stop.p50 / bare.p50}, {"x_update_p99", start_stop.p99 / bare.p99}};
            for (const auto& [name, value] : counters) state.counters[name] = value;
        }
        record.UnregisterOwner(&owner);
        manager.Unregister(&record);
        manager.Stop();
        application.Stop();
    }
    CoUninitialize();
}
BENCHMARK(BM_StartStop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
