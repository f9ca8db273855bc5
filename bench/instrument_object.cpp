// The transport instrument object. Its demonstration start, from
// Initialize("/DEMO") to the state-2 event, for 20 objects in turn, beside
// the same host started on the calling thread without the object (the
// object's part is the difference: its thread, its events); its release to
// the module's DllCanUnloadNow S_OK; and a register read, by vtable
// (get_PositiveTransition1) and as "STAT1:QUES:PTR?" through the executive's
// SCPI access (IGorsatt) on the demonstration chassis, beside "*ESE?", which
// the executive answers alone over the same path (its parser pauses 10 ms
// after each pass, so both round trips are near 10 ms by design).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "ErrorHandling/Common/tests/log_viewer.h"
#include "instruments/transport/runtime/velm_wrapper_stub.h"
#include "instruments/transport/server/com_pirrow.h"
#include "instruments/transport/server/hosted_application.h"
#include "instruments/transport/server/host/application_zq90_host.h"
#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/com/module.h"
#include "remote/executive/telemand_interfaces.h"
#include "remote/executive/tests/executive_installation.h"
#include "remote/executive/tests/program_bytes.h"
#include "bench/fresh_root.h"
#include "bench/round_timing.h"

namespace {

using quor::transport::ComPirrow;

// Told when the instrument reports the state it waits for.
class ReadySink : public quor::com::ComObject<ReadySink, Tavrick::IInstrumentEvents> {
public:
    HRESULT InstrumentStateChanged(LONG state) override {
        std::lock_guard hold(lock_);
        ready_ = ready_ || state == Tavrick::IS_READY;
        changed_.notify_all();
        return S_OK;
    }
    HRESULT InstrumentStateTextChanged(BSTR) override { return S_OK; }
    bool WaitReady() {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return ready_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool ready_ = false;
};

// A demonstration object, ready; null when it did not get there.
CComPtr<ComPirrow> ReadyObject() {
    CComPtr<ComPirrow> instrument;
    CComPtr<ReadySink> sink;
    if (FAILED(ComPirrow::CreateInstance(&instrument)) || FAILED(ReadySink::CreateInstance(&sink))) return nullptr;
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (FAILED(instrument->FindConnectionPoint(Tavrick::IInstrumentEvents::iid, &point)) ||
        FAILED(point->Advise(static_cast<Tavrick::IInstrumentEvents*>(sink.p), &cookie)))
        return nullptr;
    CComBSTR name(u"B"), options(u"/DEMO");
    const bool ready =
        SUCCEEDED(static_cast<Tavrick::IInitializeInstrument*>(instrument.p)->Initialize(name, options)) &&
        sink->WaitReady();
    point->Unadvise(cookie);
    return ready ? instrument : nullptr;
}

bool WaitUnloadable() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (quor::com::ModuleCanUnloadNow() != S_OK)
        if (std::chrono::steady_clock::now() > deadline) return false;
    return true;
}

void BM_ObjectDemoStart(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (auto _ : state) {
        CComPtr<ComPirrow> instrument = ReadyObject();
        state.PauseTiming();
        if (!instrument) state.SkipWithError("the object did not become ready");
        instrument.Release();
        if (!WaitUnloadable()) state.SkipWithError("the object was not freed");
        state.ResumeTiming();
    }
    CoUninitialize();
}
BENCHMARK(BM_ObjectDemoStart)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same host, started in demonstration mode on this thread.
void BM_HostDemoStart(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (auto _ : state) {
        VelmWrapperStub power;
        ApplicationZq90Host host;
        host.SetVelmWrapper(&power);
        host.SetDemoMode(true);
        host.Initialize();
        state.PauseTiming();
        host.Shutdown();
        state.ResumeTiming();
    }
    CoUninitialize();
}
BENCHMARK(BM_HostDemoStart)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A start's wall time, and what the whole process spent in it: the CPU of
// every thread (the object starts on threads of its own) and the minor page
// faults.
struct StartCost {
    template <class Start>
    void Time(Start start) {
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        double on_cpu = 0;
        wall.push_back(quor::bench::RoundMicros([&] { on_cpu = quor::bench::RoundMicros<quor::bench::ProcessCpuClock>(start); }));
        ::getrusage(RUSAGE_SELF, &after);
        cpu.push_back(on_cpu);
        faults.push_back(static_cast<double>(after.ru_minflt - before.ru_minflt));
    }
    void Report(benchmark::State& state, const std::string& name) const {
        state.counters[name + "_us"] = quor::bench::PercentilesOf(wall).p50;
        state.counters[name + "_cpu_us"] = quor::bench::PercentilesOf(cpu).p50;
        state.counters[name + "_faults"] = quor::bench::PercentilesOf(faults).p50;
    }
    double Wall() const { return quor::bench::PercentilesOf(wall).p50; }
    double Cpu() const { return quor::bench::PercentilesOf(cpu).p50; }
    std::vector<double> wall, cpu, faults;
};

void StartDemo(ApfApplication& application, VelmWrapper& power) {
    application.SetVelmWrapper(&power);
    application.SetDemoMode(true);
    application.Initialize();
}

void StopDemo(ApfApplication& application) {
    application.Shutdown();
    application.SetVelmWrapper(nullptr);
}

// Four demonstration starts in turn, so that all meet the same load: the
// object's ("object"); the application the object runs, made by the
// server's maker (with its debug console), started on a thread of its own
// that is waited for as the object's client waits for its event
// ("threaded"), and on this thread ("hosted"); the host alone, as
// BM_HostDemoStart ("host"). p50 of each; "x_threaded", "x_hosted" and
// "x_host" are the object's time over theirs, "_cpu" the same for the CPU of
// the process. The start must run on a thread of its own: "threaded" is
// what the object cannot do without.
void BM_DemoStartsInTurn(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    StartCost object, threaded, hosted, host;
    VelmWrapperStub power;
    for (auto _ : state) {
        CComPtr<ComPirrow> instrument;
        object.Time([&] { instrument = ReadyObject(); });
        if (!instrument) return state.SkipWithError("the object did not become ready");
        instrument.Release();
        if (!WaitUnloadable()) return state.SkipWithError("the object was not freed");
        quor::transport::HostedApplication application;
        std::thread worker;
        threaded.Time([&] {
            std::promise<void> ready;
            worker = std::thread([&] {
                application = quor::transport::MakeHostedApplication();
                StartDemo(*application.application, power);
                ready.set_value();
            });
            ready.get_future().wait();
        });
        worker.join();
        StopDemo(*application.application);
        application = {};
        hosted.Time([&] {
            application = quor::transport::MakeHostedApplication();
            StartDemo(*application.application, power);
        });
        StopDemo(*application.application);
        std::unique_ptr<ApplicationZq90Host> bare;
        host.Time([&] {
            bare = std::make_unique<ApplicationZq90Host>();
            StartDemo(*bare, power);
        });
        StopDemo(*bare);
    }
    object.Report(state, "object");
    threaded.Report(state, "threaded");
    hosted.Report(state, "hosted");
    host.Report(state, "host");
    state.counters["x_threaded"] = object.Wall() / threaded.Wall();
    state.counters["x_threaded_cpu"] = object.Cpu() / threaded.Cpu();
    state.counters["x_hosted"] = object.Wall() / hosted.Wall();
    state.counters["x_hosted_cpu"] = object.Cpu() / hosted.Cpu();
    state.counters["x_host"] = object.Wall() / host.Wall();
    state.counters["x_host_cpu"] = object.Cpu() / host.Cpu();
    CoUninitialize();
}
BENCHMARK(BM_DemoStartsInTurn)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReleaseToUnload(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (auto _ : state) {
        state.PauseTiming();
        CComPtr<ComPirrow> instrument = ReadyObject();
        if (!instrument) state.SkipWithError("the object did not become ready");
        state.ResumeTiming();
        instrument.Release();
        if (!WaitUnloadable()) state.SkipWithError("the object was not freed");
    }
    CoUninitialize();
}
BENCHMARK(BM_ReleaseToUnload)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PositiveTransitionByVtable(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        CComPtr<ComPirrow> instrument = ReadyObject();
        CComQIPtr<DrummelLib::IKvScpiModel> model(static_cast<Tavrick::IInstrument*>(instrument.p));
        if (!model) return state.SkipWithError("no ready object");
        for (auto _ : state) {
            SHORT value = 0;
            model->get_PositiveTransition1(&value);
            benchmark::DoNotOptimize(value);
        }
    }
    WaitUnloadable();
    CoUninitialize();
}
BENCHMARK(BM_PositiveTransitionByVtable);

// The executive of the run script on the demonstration chassis, Pirrow
// registered from its module: one query per round trip.
void QueryThroughTheExecutive(benchmark::State& state, const char* query, const char* answer) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    namespace vesk = quor::outside::vesk;
    vesk::Chassis demo;
    if (FAILED(quor::remote::testing::InstallExecutive()) ||
        FAILED(quor::remote::testing::RegisterModule(QUOR_PIRROW_MODULE)) ||
        FAILED(vesk::LoadChassis(vesk::DemoChassisPath(), &demo)))
        return state.SkipWithError("set-up failed");
    // Only the transport's entry: the loss test set's servers are not registered here.
    for (vesk::ChassisModule& module : demo.modules)
        if (module.instrument && module.logical_number != 1) module.instrument->enable = false;
    vesk::SetChassis(demo);
    vesk::RegisterPlatformClasses();
    CComPtr<IUnknown> platform;
    vesk::CreatePlatform(&platform);
    {
        CComPtr<MorvaneLib::IKvTelemand> main;
        if (FAILED(main.CoCreateInstance(MorvaneLib::CLSID_KvMain, nullptr, CLSCTX_INPROC_SERVER)) ||
            FAILED(main->InitializeSubsystem(platform)))
            return state.SkipWithError("the executive did not start");
        CComQIPtr<MorvaneLib::IGorsatt> access(main);
        if (quor::remote::testing::Ask(access, query) != answer) state.SkipWithError("a wrong answer");
        for (auto _ : state) benchmark::DoNotOptimize(quor::remote::testing::Ask(access, query));
        access.Release();
        main->UninitializeSubsystem();
    }
    platform.Release();
    vesk::RevokePlatformClasses();
    vesk::SetChassis({});
    CoUninitialize();
    QuorError::testing::CloseLogViewer();
}

void BM_PositiveTransitionThroughTheExecutive(benchmark::State& state) {
    QueryThroughTheExecutive(state, "STAT1:QUES:PTR?\n", "-1");
}
BENCHMARK(BM_PositiveTransitionThroughTheExecutive)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of the path: a query the executive answers without the instrument.
void BM_EventStatusEnableThroughTheExecutive(benchmark::State& state) {
    QueryThroughTheExecutive(state, "*ESE?\n", "0");
}
BENCHMARK(BM_EventStatusEnableThroughTheExecutive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
