// The service Ostran on the portable chassis relays the power manager's spy
// events to its clients: events per second relayed to 1, 4 and 16 client
// processes, each with one spy sink. One event is a fan speed set through
// the power manager's control object (a call into the service that only
// queues it); the power manager's thread hands it to the service, which
// calls every client's sink across processes. The baseline, measured in the
// same iterations, makes the same calls to the same sinks from this process
// directly (the sinks as the service's connection point lists them), without
// the service.
//
// The client processes are this program run again as
//   bench_ostran_relay_bench --client EVENTS
// which says "Ready" once its sink is connected, then "Received" each time
// another EVENTS fan speed events have reached it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hardware_access/service/ostran_lib.h"
#include "hardware_access/service/tests/ostran_programs.h"
#include "outside/dorvik/dorvik_control.h"
#include "outside/power_manager/power_manager_control.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"

namespace {

using namespace ostran_testing;
using Clock = std::chrono::steady_clock;

constexpr int kEvents = 1000;  // per phase of an iteration
constexpr DISPID kFanSpeed = 8;
constexpr auto kClientBound = std::chrono::seconds(60);

// Counts the fan speed events that reach it.
class CountingSink : public quor::com::ComObject<CountingSink, _IKeldrinSpyEvents> {
public:
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id != kFanSpeed) return S_OK;
        std::lock_guard hold(lock_);
        ++count_;
        changed_.notify_all();
        return S_OK;
    }
    // False when the bound passed or Stop came first.
    bool WaitForCount(long count) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, kClientBound, [&] { return stopped_ || count_ >= count; }) && !stopped_;
    }
    void Stop() {
        std::lock_guard hold(lock_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    long count_ = 0;
    bool stopped_ = false;
};

HRESULT advise(IUnknown* source, IUnknown* sink, CComPtr<IConnectionPoint>& point, DWORD& cookie) {
    CComQIPtr<IConnectionPointContainer> container(source);
    if (!container) return E_NOINTERFACE;
    const HRESULT found = container->FindConnectionPoint(_IKeldrinSpyEvents::iid, &point);
    return FAILED(found) ? found : point->Advise(sink, &cookie);
}

int client_main(int argc, char** argv) {
    if (argc < 3) return 2;
    const long events = std::atol(argv[2]);
    if (events <= 0 || FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
    int status = 1;
    {
        CComPtr<IKeldrin4> keldrin;
        CComPtr<CountingSink> sink;
        CComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        if (SUCCEEDED(CreateKeldrin(&keldrin)) && SUCCEEDED(CountingSink::CreateInstance(&sink)) &&
            SUCCEEDED(advise(keldrin, sink->GetUnknown(), point, cookie))) {
            std::cout << "Ready" << std::endl;
            // Until the standard input ends, or no more come within the bound.
            std::thread input([&] {
                for (std::string line; std::getline(std::cin, line);) {
                }
                sink->Stop();
            });
            input.detach();
            for (long expected = events; sink->WaitForCount(expected); expected += events)
                std::cout << "Received" << std::endl;
            status = SUCCEEDED(point->Unadvise(cookie)) ? 0 : 1;
        }
    }
    CoUninitialize();
    std::_Exit(status);
}

// The machine root with the power manager, the portable chassis and the
// service registered, for the whole run.
class Setting {
public:
    Setting() {
        RunToEnd(QUOR_REGSVR, {QUOR_POWER_MNG});
        Dorvik::use_chassis_file(std::string(QUOR_DATA_DIR) + "/PortableChassis.xml");
        RegisterService();
    }

private:
    MachineRoot root_;
};
Setting& setting() {
    static Setting made;
    return made;
}

// Waits until every client has said `word`.
bool all_said(const std::vector<std::unique_ptr<Program>>& clients, const std::string& word) {
    for (const auto& client : clients)
        if (client->ReadLine(kClientBound).value_or("") != word) return false;
    return true;
}

// The sinks that the service's spy point lists, as proxies to the client
// processes themselves.
std::vector<CComPtr<IDispatch>> listed_sinks(IKeldrin4* keldrin) {
    std::vector<CComPtr<IDispatch>> sinks;
    CComQIPtr<IConnectionPointContainer> container(keldrin);
    CComPtr<IConnectionPoint> point;
    CComPtr<IEnumConnections> listed;
    if (!container || FAILED(container->FindConnectionPoint(_IKeldrinSpyEvents::iid, &point)) ||
        FAILED(point->EnumConnections(&listed)))
        return sinks;
    CONNECTDATA data{};
    while (listed->Next(1, &data, nullptr) == S_OK) {
        CComQIPtr<IDispatch> sink(data.pUnk);
        data.pUnk->Release();
        if (sink) sinks.push_back(sink);
    }
    return sinks;
}

// Seconds for kEvents fan speed events through the service, from the first
// request to the last client's receipt of the last one; -1 on a failure.
double through_service(PowerMng::IPowerMngSimulation* power, const std::vector<std::unique_ptr<Program>>& clients) {
    const auto started = Clock::now();
    for (int i = 0; i < kEvents; ++i)
        if (FAILED(power->SetFanSpeed(2, 1000 + i))) return -1;
    if (!all_said(clients, "Received")) return -1;
    return std::chrono::duration<double>(Clock::now() - started).count();
}

// The same calls made to the same sinks from this process.
double directly(const std::vector<CComPtr<IDispatch>>& sinks, const std::vector<std::unique_ptr<Program>>& clients) {
    const auto started = Clock::now();
    for (int i = 0; i < kEvents; ++i)
        for (IDispatch* sink : sinks)
            if (FAILED(quor::com::fire(sink, kFanSpeed, LONG(2), LONG(1000 + i)))) return -1;
    if (!all_said(clients, "Received")) return -1;
    return std::chrono::duration<double>(Clock::now() - started).count();
}

void BM_SpyEventRelay(benchmark::State& state) {
    setting();
    const int count = static_cast<int>(state.range(0));
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    double relayed = 0;
    double direct = 0;
    {
        CComPtr<IKeldrin4> keldrin;
        CComPtr<PowerMng::IPowerMngSimulation> power;
        std::vector<std::unique_ptr<Program>> clients;
        std::vector<CComPtr<IDispatch>> sinks;
        if (SUCCEEDED(CreateKeldrin(&keldrin)) && SUCCEEDED(PowerMng::get_simulation(&power))) {
            for (int c = 0; c < count; ++c)
                clients.push_back(std::make_unique<Program>(
                    SelfPath(), std::vector<std::string>{"--client", std::to_string(kEvents)}));
            if (all_said(clients, "Ready")) sinks = listed_sinks(keldrin);
            // Each client's connection opened before the timing.
            for (IDispatch* sink : sinks) quor::com::fire(sink, DISPID(0));
        }
        if (sinks.size() != static_cast<std::size_t>(count))
            state.SkipWithError("the service or its clients do not serve");
        for (auto _ : state) {
            if (sinks.size() != static_cast<std::size_t>(count)) break;
            const double seconds = through_service(power, clients);
            const double baseline = directly(sinks, clients);
            if (seconds <= 0 || baseline <= 0) {
                state.SkipWithError("an event was lost or a call failed");
                break;
            }
            state.SetIterationTime(seconds);
            relayed += seconds;
            direct += baseline;
        }
        sinks.clear();
        // Each unadvises before it ends, so the next run lists only its own.
        for (auto& client : clients) client->CloseInput();
        for (auto& client : clients) client->Wait();
    }
    CoUninitialize();
    const double events = static_cast<double>(state.iterations()) * kEvents;
    if (relayed > 0 && direct > 0) {
        state.counters["relayed_events_per_s"] = events / relayed;
        state.counters["direct_events_per_s"] = events / direct;
        state.counters["deliveries_per_s"] = events * count / relayed;
        state.counters["times_direct"] = relayed / direct;
    }
}

BENCHMARK(BM_SpyEventRelay)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--client") return client_main(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
