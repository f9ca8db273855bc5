// The path layers' statistics frame: a GetAlarm snapshot through IDispatch
// on the TU-3 receiver's statistics (the path template) beside the same
// call on the multiplex section receiver's (the kit's row), in one run,
// each over its record registered with a database whose platform records
// what it is sent. Counters: "tu3_p50_us", "tu3_p99_us", "ms_p50_us",
// "ms_p99_us" and "x_ms_p50"; aim: within 1.2 times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/fresh_root.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 2000;

struct Percentiles {
    double p50, p99;
};

double Micros(IDispatch* statistic) {
    VARIANT type{};
    type.vt = VT_I4;
    type.lVal = 0;
    DISPPARAMS params{&type, nullptr, 1, 0};
    VARIANT result{};
    const auto start = Clock::now();
    statistic->Invoke(0x19, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    VariantClear(&result);
    return micros;
}

Percentiles Of(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

// A record registered and its object bound for as long as it lives.
template <class Com, class Record>
struct Bound {
    Bound(app_testing::DatabaseApplication& application, const char* owner)
        : manager(application.manager), record(DbObjectIdentifier(owner, "Statistic")) {
        manager.Register(&record, false);
        com = MakeLayerComOf<Com>(record);
    }
    ~Bound() {
        com.unbind();
        manager.Unregister(&record);
    }
    DbManager& manager;
    Record record;
    LayerComObject com;
};

// The two calls alternate, so that both meet the same load.
void BM_GetAlarm(benchmark::State& state) {
    app_testing::DatabaseApplication application;
    application.manager.SetAnswerWait(0);
    for (auto _ : state) {
        Bound<quor::transport::ComTu3StatisticRx, DbBasePathStatisticRx> tu3(application, "SdhTu3Rx");
        Bound<quor::transport::ComMultiplexSectionStatisticRx, DbMsStatisticRx> ms(application, "SdhMsRx");
        std::vector<double> tu3_micros, ms_micros;
        for (int round = 0; round < kRounds; ++round) {
            tu3_micros.push_back(Micros(tu3.com.object));
            ms_micros.push_back(Micros(ms.com.object));
        }
        const Percentiles t = Of(tu3_micros), m = Of(ms_micros);
        state.counters["tu3_p50_us"] = t.p50;
        state.counters["tu3_p99_us"] = t.p99;
        state.counters["ms_p50_us"] = m.p50;
        state.counters["ms_p99_us"] = m.p99;
        state.counters["x_ms_p50"] = t.p50 / m.p50;
    }
    application.manager.Stop();
}
BENCHMARK(BM_GetAlarm)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
