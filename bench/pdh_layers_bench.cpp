// The PDH layers over the module link to the module peer.
//
// FramingPut: an E3 transmit Framing put by a client through IDispatch,
// Unframed and Framed in turn, with the receiver coupled: the put returns
// once the transmit record is acknowledged, the injection controller has
// re-evaluated (synchronously, in the put) and the coupled receive copy is
// acknowledged too. Ds3FramingPut: a DS3 transmit Framing put from C-bit
// parity to M13 with FEBE selected in both modes, so that the injection
// moves both types and is sent as well, until the receive copy is sent;
// the way back to C-bit parity and FEBE is not timed. E1FramingPut: an E1
// transmit Framing put between PCM30 CRC-4 and PCM31, which changes every
// type list and mask. Beside each, in the
// same run, a plain validated put and send of one record, acknowledged.
// Counters: p50 and p99 in microseconds of each, "x_plain_p50", and
// "sends_per_put", the acknowledged sends the module received per put (the
// plain put is one); aim: within 2 times.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/fresh_root.h"
#include "bench/round_timing.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_rx_host.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_tx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_tx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_rx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_tx_host.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace {

using quor::bench::PercentilesOf;
using quor::bench::RoundMicros;
constexpr int kRounds = 500;
const std::string kPath = "/Pirrow/Test[@id='1']/BNC[@id='1']/Stm16/Au4/Pdh/";

class OneMember : public DbObject {
public:
    OneMember() : DbObject(DbObjectIdentifier("Bench", "OneMember"), false) {
        AddMember(value);
        value.SetState(ObjectStateEditable);
    }
    void SetDefaults() override {}
    DbData<std::uint8_t> value{DbDataIdentifier("Value")};
};

template <class Rx>
int RxFraming(const Rx& rx) {
    return static_cast<DbData<std::uint8_t>&>(*rx.GetConfiguration().FindMember(DbDataIdentifier("Framing")))
        .GetValue();
}

template <class Layer>
void Start(Layer& layer, app_testing::DatabaseApplication& application, DbOwner& owner,
           app_testing::RecordingHandler& handler, const std::string& path) {
    layer_testing::MakeLayer(layer, application, owner);
    layer.GetAppParam()->SetCoupled(true);
    layer.JoinTestStructure(&handler);
    layer.Mount(path, 0);
}
template <class Layer>
void Stop(Layer& layer) {
    layer.ClearCoupledApplication();
    layer.Unmount();
    layer.LeaveTestStructure();
    layer.DestroyControllers();
    layer.DestroyComObjects();
    layer.DestroyDbObjects();
}

// A client's Framing put of `value` through IDispatch.
HRESULT PutFraming(IDispatch& framing, LONG value) {
    VARIANT argument;
    argument.vt = VT_I4;
    argument.lVal = value;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&argument, &named, 1, 1};
    return framing.Invoke(0x33, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// The round's timed framing, after the untimed `prepare` of the transmitter.
template <class Tx>
struct Round {
    LONG (*value)(int round);
    void (*prepare)(Tx& tx, IDispatch& framing);
};
template <class Tx>
void NothingToPrepare(Tx&, IDispatch&) {}
constexpr Round<TestAppE3TxHost> kE3Round{[](int i) -> LONG { return i & 1; }, NothingToPrepare};
constexpr Round<TestAppE1TxHost> kE1Round{[](int i) -> LONG { return i & 1 ? 3 : 2; }, NothingToPrepare};
constexpr Round<TestAppDs3TxHost> kDs3Round{[](int) -> LONG { return 1; }, [](TestAppDs3TxHost& tx, IDispatch& framing) {
    PutFraming(framing, 2);
    tx.GetInjection().SetManualErrorType(3);
    tx.GetInjection().SetAutomatedErrorType(3);
}};

template <class Tx, class Rx, const auto& Rule>
void FramingPut(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        app_testing::DatabaseApplication application(true);
        quor::transport::ComInterfaceManager interfaces;
        application.SetInterfaceManager(&interfaces);
        DbOwner owner;
        app_testing::RecordingHandler handler;
        handler.SetMainApp(&application);
        handler.CreateDbObjects();
        // The test's own records are this side's, as the test case handler's are.
        handler.GetTchAppParam()->RegisterOwner(&owner);
        handler.GetInjection()->RegisterOwner(&owner);
        Tx tx;
        Rx rx;
        Start(tx, application, owner, handler, kPath + "Tx/");
        Start(rx, application, owner, handler, kPath + "Rx/");
        rx.SetCoupledApplication(&tx);
        CComPtr<IDispatch> framing;
        interfaces.GetInterface(kPath + "Tx/Configuration", &framing.p);
        OneMember plain;
        application.manager.Register(&plain, false);
        plain.RegisterOwner(&owner);

        std::vector<double> layer, baseline;
        std::size_t sent = 0;  // messages the module received during the timed puts
        for (auto _ : state) {
            if (!framing) {
                state.SkipWithError("no configuration object");
                break;
            }
            for (int i = 0; i < kRounds && !state.error_occurred(); ++i) {
                const LONG value = Rule.value(i);
                Rule.prepare(tx, *framing);
                application.platform.Take();
                layer.push_back(RoundMicros([&] {
                    if (FAILED(PutFraming(*framing, value))) state.SkipWithError("framing put refused");
                }));
                sent += application.platform.Take().size();
                if (RxFraming(rx) != value) state.SkipWithError("the receiver did not follow");
                baseline.push_back(RoundMicros([&] {
                    const auto plain_value = static_cast<std::uint8_t>(i & 1);
                    plain.value.Validate(plain_value);
                    plain.value.SetValue(plain_value);
                    if (!plain.Update()) state.SkipWithError("plain send refused");
                }));
            }
        }
        if (!state.error_occurred()) {
            const quor::bench::Percentiles put = PercentilesOf(layer), bare = PercentilesOf(baseline);
            state.counters["put_p50_us"] = put.p50;
            state.counters["put_p99_us"] = put.p99;
            state.counters["plain_p50_us"] = bare.p50;
            state.counters["plain_p99_us"] = bare.p99;
            state.counters["x_plain_p50"] = put.p50 / bare.p50;
            // Each acknowledged send is one plain round trip: the put's floor.
            state.counters["sends_per_put"] = static_cast<double>(sent) / static_cast<double>(layer.size());
        }
        application.manager.Unregister(&plain);
        Stop(rx);
        Stop(tx);
        handler.DestroyDbObjects();
    }
    CoUninitialize();
}
void BM_FramingPut(benchmark::State& state) { FramingPut<TestAppE3TxHost, TestAppE3RxHost, kE3Round>(state); }
void BM_Ds3FramingPut(benchmark::State& state) { FramingPut<TestAppDs3TxHost, TestAppDs3RxHost, kDs3Round>(state); }
void BM_E1FramingPut(benchmark::State& state) { FramingPut<TestAppE1TxHost, TestAppE1RxHost, kE1Round>(state); }
BENCHMARK(BM_FramingPut)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_E1FramingPut)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ds3FramingPut)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
