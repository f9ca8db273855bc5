// A property get through IDispatch::Invoke and its dispatch table, beside
// the same get called through the vtable. The figure is the ratio.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace {

struct IGauge : IDispatch {
    static constexpr IID iid = "{9D4C2B1A-6E5F-4A3B-8C7D-0E1F2A3B4C01}"_guid;
    virtual HRESULT get_Value(LONG* value) = 0;
    virtual HRESULT put_Value(LONG value) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;

protected:
    ~IGauge() = default;
};

}  // namespace

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IGauge>() {
    static const DispatchTable table{
        prop_get(1, "Value", &IGauge::get_Value),
        prop_put(1, "Value", &IGauge::put_Value),
        prop_get(2, "Name", &IGauge::get_Name),
    };
    return table;
}

namespace {

class Gauge : public quor::com::ComObject<Gauge, IGauge> {
public:
    HRESULT get_Value(LONG* value) override {
        *value = value_++;
        return S_OK;
    }
    HRESULT put_Value(LONG value) override {
        value_ = value;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override {
        *name = nullptr;
        return S_OK;
    }

private:
    LONG value_ = 0;
};

IGauge* make_gauge() {
    Gauge* gauge = nullptr;
    Gauge::CreateInstance(&gauge);
    return gauge;
}

// A client reaches the object through its vtable only: keep the compiler
// from guessing the one implementation it can see here.
#define QUOR_AS_A_CLIENT __attribute__((noinline, optimize("no-devirtualize-speculatively", "no-devirtualize")))

QUOR_AS_A_CLIENT void direct_get(IGauge* gauge) {
    LONG value = 0;
    gauge->get_Value(&value);
    benchmark::DoNotOptimize(value);
}

QUOR_AS_A_CLIENT void invoke_get(IDispatch* dispatch) {
    DISPPARAMS none{};
    VARIANT result;
    dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.lVal);
}

void BM_DirectGet(benchmark::State& state) {
    IGauge* gauge = make_gauge();
    benchmark::DoNotOptimize(gauge);
    for (auto _ : state) direct_get(gauge);
    state.SetItemsProcessed(state.iterations());
    gauge->Release();
}
BENCHMARK(BM_DirectGet);

void BM_InvokeGet(benchmark::State& state) {
    IGauge* gauge = make_gauge();
    benchmark::DoNotOptimize(gauge);
    for (auto _ : state) invoke_get(gauge);
    state.SetItemsProcessed(state.iterations());
    gauge->Release();
}
BENCHMARK(BM_InvokeGet);

// Both in one run, in alternating batches, so that the ratio compares like
// with like: invoke_over_direct is how many direct calls one Invoke costs.
void BM_InvokeOverDirect(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 1000;
    IGauge* gauge = make_gauge();
    benchmark::DoNotOptimize(gauge);
    Clock::duration direct{}, invoked{};
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) direct_get(gauge);
        auto middle = Clock::now();
        for (int i = 0; i < kBatch; ++i) invoke_get(gauge);
        auto end = Clock::now();
        direct += middle - start;
        invoked += end - middle;
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    const double direct_s = std::chrono::duration<double>(direct).count();
    const double invoked_s = std::chrono::duration<double>(invoked).count();
    state.counters["direct_calls_per_s"] = calls / direct_s;
    state.counters["invoke_calls_per_s"] = calls / invoked_s;
    state.counters["invoke_over_direct"] = invoked_s / direct_s;
    gauge->Release();
}
BENCHMARK(BM_InvokeOverDirect);

}  // namespace

BENCHMARK_MAIN();
