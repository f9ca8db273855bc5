// The section layers over the module link to the module peer, each beside
// its baseline measured in the same run.
//
// StatisticUpdate: the peer's 200 for an error performance record of the
// multiplex section receiver, mounted on an STM-16, until the advised
// client's NotifyUpdate (one at a time, then a burst of 48); beside it the
// same 200 for the sample layer's statistics until a type-0x40 observer
// runs, and for a bare record with one such observer. Counters: p50 and p99
// in microseconds of each, the burst's total, and the ratios
// "x_sample_p50" and "x_bare_p50". Aims: within 1.5 times the sample
// layer's and 3 times the bare one.
//
// Mount: joining and mounting the three section applications at Mapping 2
// (the records' resets and their updates, acknowledged by the peer),
// beside as many bare update round trips as the mount sent, and their
// unmount. Counters "mount_p50_us", "unmount_p50_us", "x_round_trips"; aim:
// within 1.3.
//
// Put: the multiplex section receiver's APS switching mode put by a client,
// acknowledged by the peer, through the vtable and through IDispatch.
// Counters "vtable_p50_us", "dispatch_p50_us".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "bench/fresh_root.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/common/tests/sample_layer.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"
#include "instruments/transport/layers/epms/com_epms_statistic_rx.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"
#include "outside/module_peer/epms_module.h"
#include "outside/module_peer/module_peer.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace {

using Clock = std::chrono::steady_clock;
// With 500 samples, p50 is read at index 250 and p99 at index 495, the fifth largest. BM_Mount has
// its own, smaller count.
constexpr int kRounds = 500;
constexpr int kBurst = 48;
const std::string kPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/";

// Counts what arrived; waits for a count, five seconds at the most.
class Arrivals {
public:
    // The count changes under the lock, so a waiter cannot check it, miss this change and then
    // sleep through the notification.
    void Add() {
        std::lock_guard<std::mutex> hold(mutex_);
        ++count_;
        changed_.notify_all();
    }
    int Count() {
        std::lock_guard<std::mutex> hold(mutex_);
        return count_;
    }
    // `count` is the total since construction, not a number of further arrivals, so callers read
    // Count() before they send and add to it. Returns at once if the total is already reached, and
    // false when the time runs out first.
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(5), [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

class CountingObserver : public Observer {
public:
    void Update(Subject*, Argument*) override { arrivals.Add(); }
    Arrivals arrivals;
};

// Counts each Invoke without looking at the DISPID, so another event of the same interface would
// count as an arrival too.
class CountingSink : public quor::com::ComObject<CountingSink, IBaseObjectEvents> {
public:
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        arrivals.Add();
        return S_OK;
    }
    Arrivals arrivals;
};

// A record with a single member, used as the cheapest partner in a comparison. `value` is
// initialised before the constructor body runs, so AddMember receives a finished object. The two
// identifiers reappear in the key under which BM_StatisticUpdate has the peer send this record.
class OneMember : public DbObject {
public:
    OneMember() : DbObject(DbObjectIdentifier("Bench", "OneMember"), false) { AddMember(value); }
    void SetDefaults() override {}
    DbData<std::uint32_t> value{DbDataIdentifier("Value")};
};

struct Percentiles {
    double p50, p99;
};
// Sorts its own copy and picks by index, without interpolation: 20 samples give index 10 for p50
// and index 19, the largest, for p99. The input must not be empty, because an element is read in
// either case.
Percentiles Of(std::vector<double> microseconds) {
    std::sort(microseconds.begin(), microseconds.end());
    return {microseconds[microseconds.size() / 2], microseconds[microseconds.size() * 99 / 100]};
}

// Uses the steady clock, which a change of the system time does not move. What `round` returns is
// dropped, so the callers' lambdas report failures through the benchmark state they capture.
template <class Round>
double Micros(Round&& round) {
    const auto start = Clock::now();
    round();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Serializes the record as it stands, which gives the peer a body in the record's own format. The
// bytes are copied out because `body` and its writer end with this function.
std::vector<std::uint8_t> BodyOf(DbObject& record) {
    db_testing::Written<DbBinaryStream> body;
    record.Serialize(body.writer);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.writer.GetBuffer());
    return {bytes, bytes + body.writer.GetSize()};
}

// One 200 for `key` until `arrivals` has counted one more.
double UpdateRound(ModulePeer& peer, const std::string& key, const std::vector<std::uint8_t>& body,
                   Arrivals& arrivals, benchmark::State& state) {
    // Read before the send: an update that arrived at once would otherwise be in the count
    // already, and the wait for one more would run into its timeout.
    const int before = arrivals.Count();
    return Micros([&] {
        peer.Send(ModulePeer::Update, key, body);
        // A timeout still yields a sample of about five seconds, but it also marks the run as
        // failed, and then no counters are written.
        if (!arrivals.WaitFor(before + 1)) state.SkipWithError("no update arrived");
    });
}

// A test application run through the server's hooks over `application`.
template <class Layer>
void Start(Layer& layer, app_testing::DatabaseApplication& application, DbOwner& owner) {
    // Has to come first: the injection objects and the application parameters used below are taken
    // from the layer it has set up.
    layer_testing::MakeLayer(layer, application, owner);
    // Those without a COM object to own them.
    for (DbObject* record : layer.GetInjectionObjects())
        if (!record->GetOwner()) record->RegisterOwner(&owner);
    // Both values are set here, before the callers join and mount the layer, so the mount already
    // runs with them.
    layer.GetAppParam()->SetMapping(2);
    layer.GetAppParam()->SetStandard(3);
}
template <class Layer>
void Stop(Layer& layer) {
    // A mounted layer has to be unmounted and have left the test structure before this, as the
    // callers see to. The records go last, after the controllers and COM objects.
    layer.DestroyControllers();
    layer.DestroyComObjects();
    layer.DestroyDbObjects();
}

void BM_StatisticUpdate(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        app_testing::DatabaseApplication application(true);
        quor::transport::ComInterfaceManager interfaces;
        application.SetInterfaceManager(&interfaces);
        DbOwner owner;
        app_testing::RecordingHandler handler;
        handler.SetMainApp(&application);
        handler.CreateDbObjects();
        ModulePeer& peer = application.platform.Peer();

        // The receiver's record through its advised COM object.
        TestAppMsRxHost ms;
        Start(ms, application, owner);
        ms.JoinTestStructure(&handler);
        ms.Mount(kPath, 0);
        // A \x escape takes in all hex digits that follow it. Here M, G and n come next and end
        // it; a name beginning with A to F or a digit would need the literal split in two.
        const std::string epms_key = "SdhMsRx\xA7MsEpmsStatistic\xB6G829Ism\xB6near";
        // Encoded once, so each round sends the same bytes. The rounds therefore depend on a
        // notification for each 200, not on a changed value.
        const std::vector<std::uint8_t> epms_body = EpmsModule::Encode({.as = 20, .uas = 10}).Encode();
        CComPtr<IDispatch> found;
        interfaces.GetInterface(kPath + "MsEpmsStatistic[@std='G829Ism'][@end='near']", &found.p);
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        // Each step runs only if the one before gave a pointer, so the single check at Advise
        // covers a missing object, container or connection point.
        if (found) found->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container.p));
        if (container) container->FindConnectionPoint(IBaseObjectEvents::iid, &point.p);
        CComPtr<CountingSink> sink;
        CountingSink::CreateInstance(&sink.p);
        DWORD cookie = 0;
        // An error set before the loop keeps the benchmark library from entering it, so no round
        // waits for a sink that was never connected.
        if (!point || point->Advise(sink->GetUnknown(), &cookie) != S_OK) state.SkipWithError("not advised");

        // The sample layer's statistics, and a bare record, each with one observer.
        sample::SmplRx rx;
        Start(rx, application, owner);
        CountingObserver sample_observer, bare_observer;
        sample::Statistic& statistic = rx.Get<sample::Statistic>(sample::RxStatistic);
        // The same observer type as for the bare record below, so these two rows differ in the
        // record and not in the kind of observer.
        statistic.Register(&sample_observer, quor::transport::kComObserverType);
        const std::vector<std::uint8_t> sample_body = BodyOf(statistic);
        OneMember bare;
        application.manager.Register(&bare, true);
        bare.Register(&bare_observer, quor::transport::kComObserverType);
        const std::vector<std::uint8_t> bare_body = BodyOf(bare);

        std::vector<double> layer, sampled, plain;
        double burst = 0;
        for (auto _ : state) {
            // The three kinds take turns within a round, so a slow spell of the machine falls on
            // all of them and disturbs the ratios less than three separate loops would.
            for (int i = 0; i < kRounds && !state.error_occurred(); ++i) {
                layer.push_back(UpdateRound(peer, epms_key, epms_body, sink->arrivals, state));
                sampled.push_back(UpdateRound(peer, "SmplRx\xA7Statistic", sample_body, sample_observer.arrivals,
                                              state));
                plain.push_back(UpdateRound(peer, "Bench\xA7OneMember", bare_body, bare_observer.arrivals, state));
            }
            // The burst does not wait between sends, only for the total at the end. If the rounds
            // left the count at 500, it waits for 548, and the time covers all 48 sends and their
            // arrivals.
            const int before = sink->arrivals.Count();
            burst = Micros([&] {
                for (int i = 0; i < kBurst; ++i) peer.Send(ModulePeer::Update, epms_key, epms_body);
                if (!sink->arrivals.WaitFor(before + kBurst)) state.SkipWithError("the burst did not arrive");
            });
        }
        // After an error the vectors may be empty, which Of cannot take.
        if (!state.error_occurred()) {
            const Percentiles a = Of(layer), s = Of(sampled), b = Of(plain);
            // The ratios divide one median by another: 60 microseconds for the layer and 40 for
            // the sample layer give an x_sample_p50 of 1.5.
            const std::pair<const char*, double> counters[] = {
                {"p50_us", a.p50},        {"p99_us", a.p99},        {"burst48_us", burst},
                {"sample_p50_us", s.p50}, {"sample_p99_us", s.p99}, {"bare_p50_us", b.p50},
                {"bare_p99_us", b.p99},   {"x_sample_p50", a.p50 / s.p50}, {"x_bare_p50", a.p50 / b.p50}};
            for (const auto& [name, value] : counters) state.counters[name] = value;
        }
        // Observers are detached before the records they watch are destroyed. `sample_observer` is
        // declared after `rx` and so dies before it; it must not be registered any more by then.
        if (point) point->Unadvise(cookie);
        bare.Unregister(&bare_observer);
        application.manager.Unregister(&bare);
        statistic.Unregister(&sample_observer);
        Stop(rx);
        ms.Unmount();
        ms.LeaveTestStructure();
        Stop(ms);
        handler.DestroyDbObjects();
    }
    CoUninitialize();
}
BENCHMARK(BM_StatisticUpdate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The handler, the manager and the bare record live through the whole run, while the three section
// applications are built and destroyed in each round.
void BM_Mount(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        app_testing::DatabaseApplication application(true);
        quor::transport::ComInterfaceManager interfaces;
        application.SetInterfaceManager(&interfaces);
        DbOwner owner;
        app_testing::RecordingHandler handler;
        handler.SetMainApp(&application);
        handler.CreateDbObjects();
        OneMember bare;
        application.manager.Register(&bare, true);
        bare.RegisterOwner(&owner);
        ModulePeer& peer = application.platform.Peer();

        std::vector<double> mounts, trips, unmounts;
        for (auto _ : state) {
            for (int i = 0; i < 20 && !state.error_occurred(); ++i) {
                // New objects in each round, so a mount never meets state left by the one before.
                // Building them is not timed.
                TestAppRsTxHost rs;
                TestAppMsTxHost ms_tx;
                TestAppMsRxHost ms_rx;
                std::vector<ApfTestApplication*> layers{&rs, &ms_tx, &ms_rx};
                Start(rs, application, owner);
                Start(ms_tx, application, owner);
                Start(ms_rx, application, owner);
                // Joining comes before the message count is read and the clock starts, so the
                // sample and the number of baseline trips cover the Mount calls alone.
                for (ApfTestApplication* layer : layers) layer->JoinTestStructure(&handler);
                const std::size_t before = peer.MessageCount();
                mounts.push_back(Micros([&] {
                    for (ApfTestApplication* layer : layers) layer->Mount(kPath, 0);
                }));
                const std::size_t sent = peer.MessageCount() - before;
                if (sent == 0) state.SkipWithError("the mount sent nothing");
                // One sample is the whole row of trips. If the three mounts sent 30 messages
                // together, it holds 30 acknowledged updates, and the ratio compares equal message
                // counts.
                trips.push_back(Micros([&] {
                    for (std::size_t trip = 0; trip < sent; ++trip) {
                        bare.value.Set(bare.value.GetValue() + 1);
                        if (!bare.Update()) state.SkipWithError("not acknowledged");
                    }
                }));
                unmounts.push_back(Micros([&] {
                    for (ApfTestApplication* layer : layers) layer->Unmount();
                }));
                // The layers leave the structure and are stopped within the round, because they
                // are locals that end with it while the handler they joined lives on.
                for (ApfTestApplication* layer : layers) layer->LeaveTestStructure();
                Stop(rs);
                Stop(ms_tx);
                Stop(ms_rx);
            }
        }
        if (!state.error_occurred()) {
            const Percentiles m = Of(mounts), t = Of(trips);
            state.counters["mount_p50_us"] = m.p50;
            state.counters["unmount_p50_us"] = Of(unmounts).p50;
            state.counters["round_trips_p50_us"] = t.p50;
            state.counters["x_round_trips"] = m.p50 / t.p50;
        }
        // `bare` dies before the manager and the owner it is registered with, so it is taken out
        // of both first.
        bare.UnregisterOwner(&owner);
        application.manager.Unregister(&bare);
        handler.DestroyDbObjects();
    }
    CoUninitialize();
}
BENCHMARK(BM_Mount)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Put(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        app_testing::DatabaseApplication application(true);
        quor::transport::ComInterfaceManager interfaces;
        application.SetInterfaceManager(&interfaces);
        DbOwner owner;
        app_testing::RecordingHandler handler;
        handler.SetMainApp(&application);
        handler.CreateDbObjects();
        TestAppMsRxHost ms;
        Start(ms, application, owner);
        ms.JoinTestStructure(&handler);
        ms.Mount(kPath, 0);
        CComPtr<IDispatch> found;
        interfaces.GetInterface(kPath + "MsOhInjection", &found.p);
        // Null if nothing was found at the path or the object lacks the interface; the loop then
        // reports it and breaks off before the first put.
        CComQIPtr<IMultiplexSectionOhInjectionRx> mode(found);
        std::vector<double> vtable, dispatch;
        for (auto _ : state) {
            if (!mode) {
                state.SkipWithError("no APS mode object");
                break;
            }
            for (int i = 0; i < kRounds && !state.error_occurred(); ++i) {
                const auto value = static_cast<EApsSwitchingMode>(i & 1);
                vtable.push_back(Micros([&] {
                    if (FAILED(mode->put_ApsSwitchingMode(value))) state.SkipWithError("vtable put refused");
                }));
                VARIANT argument;
                // A VT_I4 variant holds its number in place and owns no memory, so it needs no
                // VariantClear. The argument is built before the clock starts, and only the Invoke
                // call is timed.
                argument.vt = VT_I4;
                argument.lVal = (i + 1) & 1;
                // Automation wants the new value of a property put as a named argument with this
                // identifier, hence one argument and one named argument in the parameters.
                DISPID named = DISPID_PROPERTYPUT;
                DISPPARAMS params{&argument, &named, 1, 1};
                dispatch.push_back(Micros([&] {
                    // 0x1A is the DISPID by which the property is addressed here, and it has to
                    // stay in step with the interface. With no result, exception or argument error
                    // requested, the HRESULT is the only report of a failure.
                    if (FAILED(found->Invoke(0x1A, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                                             nullptr)))
                        state.SkipWithError("dispatch put refused");
                }));
            }
        }
        if (!state.error_occurred()) {
            state.counters["vtable_p50_us"] = Of(vtable).p50;
            state.counters["dispatch_p50_us"] = Of(dispatch).p50;
        }
        // The mount is undone in reverse: unmount, leave the structure, then destroy the layer's
        // objects. The handler's records go after the layer that had joined it.
        ms.Unmount();
        ms.LeaveTestStructure();
        Stop(ms);
        handler.DestroyDbObjects();
    }
    // Comes after the block, so the interface pointers held in it are released while COM is still
    // open on this thread.
    CoUninitialize();
}
// The single iteration holds all 500 rounds, and the results are in the counters; the time the
// library prints is that of the whole loop.
BENCHMARK(BM_Put)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
