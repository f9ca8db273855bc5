// The PDH layers over the module link to the module peer.
//
// FramingPut: a transmit Framing put by a client through IDispatch, two
// framings in turn, with the receiver coupled: the put returns once the
// transmit record is acknowledged, the injection controller has
// re-evaluated (synchronously, in the put: the framing's types, rate range
// and masks) and the coupled receive copy is acknowledged too. On E3
// (Unframed and Framed) and on E1 (PCM30 CRC-4 and PCM31, which changes
// every type list and mask). Beside it, in the same run, a plain validated
// put and send of one record, acknowledged. Counters: p50 and p99 in
// microseconds of each and "x_plain_p50"; aim: within 2 times.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/fresh_root.h"
#include "bench/round_timing.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/framework/com/com_interface_manager.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_tx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_rx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_tx_host.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"

namespace {

using quor::bench::PercentilesOf;
using quor::bench::RoundMicros;
constexpr int kRounds = 500;

// A layer's hosts, where it is placed and the two framings the put alternates.
struct E3Layer {
    using Tx = TestAppE3TxHost;
    using Rx = TestAppE3RxHost;
    static constexpr const char* kPath = "/Pirrow/Test[@id='1']/BNC[@id='1']/Stm16/Au4/Tu3/E3/";
    static constexpr LONG kFramings[2] = {0, 1};
};
struct E1Layer {
    using Tx = TestAppE1TxHost;
    using Rx = TestAppE1RxHost;
    static constexpr const char* kPath = "/Pirrow/Test[@id='1']/BNC[@id='1']/Stm16/Au4/Tu12/E1/";
    static constexpr LONG kFramings[2] = {2, 3};
};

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
    layer.SetMainApp(&application);
    layer.CreateDbObjects();
    layer.CreateComObjects();
    layer.CreateControllers();
    layer.GetAppParam()->RegisterOwner(&owner);
    layer.GetAppParam()->SetReserved(true);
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

template <class Layer>
void BM_FramingPut(benchmark::State& state) {
    const std::string path = Layer::kPath;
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
        typename Layer::Tx tx;
        typename Layer::Rx rx;
        Start(tx, application, owner, handler, path + "Tx/");
        Start(rx, application, owner, handler, path + "Rx/");
        rx.SetCoupledApplication(&tx);
        CComPtr<IDispatch> framing;
        interfaces.GetInterface(path + "Tx/Configuration", &framing.p);
        OneMember plain;
        application.manager.Register(&plain, false);
        plain.RegisterOwner(&owner);

        std::vector<double> layer, baseline;
        for (auto _ : state) {
            if (!framing) {
                state.SkipWithError("no configuration object");
                break;
            }
            for (int i = 0; i < kRounds && !state.error_occurred(); ++i) {
                VARIANT argument;
                argument.vt = VT_I4;
                argument.lVal = Layer::kFramings[i & 1];
                DISPID named = DISPID_PROPERTYPUT;
                DISPPARAMS params{&argument, &named, 1, 1};
                layer.push_back(RoundMicros([&] {
                    if (FAILED(framing->Invoke(0x33, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                                               nullptr)))
                        state.SkipWithError("framing put refused");
                }));
                if (RxFraming(rx) != Layer::kFramings[i & 1]) state.SkipWithError("the receiver did not follow");
                baseline.push_back(RoundMicros([&] {
                    const auto value = static_cast<std::uint8_t>(i & 1);
                    plain.value.Validate(value);
                    plain.value.SetValue(value);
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
        }
        application.manager.Unregister(&plain);
        Stop(rx);
        Stop(tx);
        handler.DestroyDbObjects();
    }
    CoUninitialize();
}
BENCHMARK_TEMPLATE(BM_FramingPut, E3Layer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_FramingPut, E1Layer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
