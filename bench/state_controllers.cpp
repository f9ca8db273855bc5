// State controllers and the time synchroniser, each beside its baseline in
// the same run:
// - one notification of an application's parameters watched by M
//   configuration controllers over N members, one rule row each, in ns per
//   member, beside a loop that writes the same member states;
// - one update of the received-path statistics controller, SDT list
//   rebuilt (unchanged), beside the same object's own member-state write;
// - ProcessorTimeSynchronizer::Update without a send, and with a send over
//   the local platform and over the module link to the module peer (the
//   update that sends, as on a clock jump), beside a bare read of the
//   host's clock (clock_gettime), the least an update does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/fresh_root.h"
#include "instruments/transport/database/db_base_path_injection_rx.h"
#include "instruments/transport/database/db_base_path_statistic_rx.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/link/db_host_platform_specific.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/db_platform_specific.h"
#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/test_case/state/sctrl_base_path_statistic_rx.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/database/db_time_sync.h"
#include "instruments/transport/application/processor_time_synchronizer.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/link/qo_connection.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "outside/module_peer/module_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

class Handler : public TestCaseHandler {
public:
    Handler() : TestCaseHandler(ApfIdentifier("TestCaseHandler", 103)) {}
    void LogEvent(LogEventContainer&) override {}
};

// An application with its database over the local platform and a test to
// attach controllers to, all owned here.
struct Test {
    Test() {
        application.SetDbManager(&manager);
        handler.SetMainApp(&application);
        handler.CreateDbObjects();
        handler.GetTchAppParam()->RegisterOwner(&owner);
        handler.GetInjection()->RegisterOwner(&owner);
        manager.Register(&parameters, false);
        parameters.RegisterOwner(&owner);
        parameters.SetReserved(true);
    }
    ~Test() {
        manager.Unregister(&parameters);
        handler.DestroyDbObjects();
        application.SetDbManager(nullptr);
        manager.Stop();
    }
    DbPlatformSpecific platform;
    DbManager manager{&platform};
    ApfApplication application;
    DbOwner owner;
    Handler handler;
    DbAppParamBase parameters{DbObjectIdentifier("Layer", "AppParam")};
};

// Owned and replicated, as a layer's configuration is: its visibility lets
// the member rows run.
class Wide : public DbObject {
public:
    Wide(int index, int members) : DbObject(DbObjectIdentifier("Layer", "Config" + std::to_string(index)), false) {
        for (int i = 0; i < members; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "M%03d", i);
            names.push_back(name);
            data.push_back(std::make_unique<DbData<bool>>(DbDataIdentifier(name)));
            AddMember(*data.back());
        }
    }
    void SetDefaults() override {}
    std::vector<std::string> names;
    std::vector<std::unique_ptr<DbData<bool>>> data;
};

// One row per member that applies and keeps the member EDITABLE.
class RowController : public SCtrlAppConfiguration {
public:
    RowController(Wide& object, DbAppParamBase& parameters) : SCtrlAppConfiguration(object, parameters, "Bench") {
        for (const std::string& name : object.names) rows_.push_back({name.c_str(), SCtrlCondition::Editable, 1});
        AddMemberRules(rows_);
    }

protected:
    std::uint32_t GetFacts() override { return 1; }

private:
    std::vector<SCtrlMemberRule> rows_;
};

void Controllers(benchmark::State& state) {
    const int controllers = static_cast<int>(state.range(0));
    const int members = static_cast<int>(state.range(1));
    Test test;
    std::vector<std::unique_ptr<Wide>> objects;
    std::vector<std::unique_ptr<RowController>> watching;
    for (int i = 0; i < controllers; ++i) {
        objects.push_back(std::make_unique<Wide>(i, members));
        test.manager.Register(objects.back().get(), false);
        objects.back()->RegisterOwner(&test.owner);
        watching.push_back(std::make_unique<RowController>(*objects.back(), test.parameters));
        watching.back()->AttachApplication(&test.handler);
    }
    double controlled = 0, plain = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        test.parameters.notifyClientOfChanges(0, 0x02);
        const auto middle = Clock::now();
        for (auto& object : objects) {
            benchmark::DoNotOptimize(object->SetState(ObjectStateEditable));
            for (auto& member : object->data) benchmark::DoNotOptimize(member->SetState(ObjectStateEditable));
        }
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        controlled += std::chrono::duration<double, std::nano>(middle - start).count();
        plain += std::chrono::duration<double, std::nano>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double per = static_cast<double>(state.iterations()) * controllers * members;
    state.counters["ns_per_member"] = controlled / per;
    state.counters["plain_ns_per_member"] = plain / per;
    state.counters["ratio"] = controlled / plain;
    watching.clear();
    for (auto& object : objects) {
        object->UnregisterOwner(&test.owner);
        test.manager.Unregister(object.get());
    }
}
BENCHMARK(Controllers)->ArgsProduct({{1, 10, 50}, {10, 100}})->UseManualTime();

void PathStatisticWithSdt(benchmark::State& state) {
    Test test;
    DbBasePathInjectionRx settings(DbObjectIdentifier("HopRx", "InjectionRx"));
    DbBasePathStatisticRx statistic(DbObjectIdentifier("HopRx", "Statistic"));
    DbSdtTriggers triggers(DbObjectIdentifier("HopRx", "SdtTriggers"));
    for (DbObject* object : {static_cast<DbObject*>(&settings), static_cast<DbObject*>(&statistic),
                             static_cast<DbObject*>(&triggers)})
        test.manager.Register(object, false);
    settings.RegisterOwner(&test.owner);
    statistic.RegisterOwner(&test.owner);
    {
        SCtrlBasePathStatisticRx controller(statistic, settings, test.parameters, triggers, ESdtLayerHop);
        controller.AttachApplication(&test.handler);
        statistic.Validate(true);
        double controlled = 0, plain = 0;
        for (auto _ : state) {
            const auto start = Clock::now();
            settings.notifyClientOfChanges(0, 0x02);
            const auto middle = Clock::now();
            benchmark::DoNotOptimize(statistic.SetMembersState(ObjectStateReadOnly));
            const auto end = Clock::now();
            controlled += std::chrono::duration<double, std::nano>(middle - start).count();
            plain += std::chrono::duration<double, std::nano>(end - middle).count();
            state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
        }
        state.counters["ratio_to_member_write"] = controlled / plain;
    }
    statistic.UnregisterOwner(&test.owner);
    for (DbObject* object : {static_cast<DbObject*>(&settings), static_cast<DbObject*>(&statistic),
                             static_cast<DbObject*>(&triggers)})
        test.manager.Unregister(object);
}
BENCHMARK(PathStatisticWithSdt)->UseManualTime();

// The module peer with the host's end of the link.
struct PeerLink {
    ModulePeer peer;
    QoConnection connection;
    const int opened = peer.Connect(connection);
    DbHostPlatformSpecific platform{&connection};
};

// The application with its time object owned here, over the local platform
// or over the module link.
struct TimeApplication : ApfApplication {
    struct NoUnits : ApfSubAppFactory {
        using ApfSubAppFactory::ApfSubAppFactory;
        void CreateSubApplications() override {}
    };
    explicit TimeApplication(bool over_peer) : link(over_peer ? std::make_unique<PeerLink>() : nullptr) {
        SetDbManager(&manager);
        sub_app_factory_ = &factory;
        Initialize();
        GetTimeSync()->RegisterOwner(&owner);
    }
    ~TimeApplication() override {
        GetTimeSync()->UnregisterOwner(&owner);
        Shutdown();
        SetDbManager(nullptr);
        manager.Stop();
    }
    DbPlatformSpecific local;
    std::unique_ptr<PeerLink> link;
    DbManager manager{link ? static_cast<DbPlatformSpecific*>(&link->platform) : &local};
    NoUnits factory{this, nullptr};
    DbOwner owner;
};

// 0: an update that sends nothing; 1 and 2: an update that sends, over the
// local platform and over the link, where the peer's acknowledgement ends
// the send. Each send is made by a jump: the last time recorded, untimed,
// lies a minute ahead of the clock.
void TimeSynchronizer(benchmark::State& state) {
    const int variant = static_cast<int>(state.range(0));
    TimeApplication application(variant == 2);
    Subject subject;
    ProcessorTimeSynchronizer processor(&application, &subject);
    processor.Activate();
    double measured = 0, clock = 0;
    for (auto _ : state) {
        if (variant != 0) application.SetLastTime(ApfApplication::CurrentTime() + 60);
        const auto start = Clock::now();
        processor.Update(nullptr, nullptr);
        const auto middle = Clock::now();
        timespec host{};
        ::clock_gettime(CLOCK_REALTIME, &host);
        benchmark::DoNotOptimize(host);
        const auto end = Clock::now();
        measured += std::chrono::duration<double, std::nano>(middle - start).count();
        clock += std::chrono::duration<double, std::nano>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    static const char* const labels[] = {"update, no send", "update, local send", "update, peer send"};
    state.SetLabel(labels[variant]);
    state.counters["host_clock_ns"] = clock / static_cast<double>(state.iterations());
    state.counters["ratio_to_host_clock"] = measured / clock;
}
BENCHMARK(TimeSynchronizer)->Arg(0)->Arg(1)->Arg(2)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
