// A layer object's property get, get_AmountOfManualErrors of an injection
// object: by vtable and by Invoke, each with the method frame, the database
// key and the refresh of the member. Both are measured in one run, in
// alternating batches.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/framework/application/tests/sent_messages.h"
#include "instruments/transport/framework/com/com_base_injection.h"

namespace {

using namespace quor::transport;

constexpr CLSID kInjectionClass = "{5E8A31C4-92D7-4F06-B1A3-7C4D2E9F0B11}"_guid;

class ComBenchInjection : public ComBaseInjection<ComBenchInjection, kInjectionClass, IBaseInjection> {};

#define QUOR_AS_A_CLIENT __attribute__((noinline, optimize("no-devirtualize-speculatively", "no-devirtualize")))

QUOR_AS_A_CLIENT void vtable_get(IBaseInjection* injection) {
    LONG amount = 0;
    injection->get_AmountOfManualErrors(&amount);
    benchmark::DoNotOptimize(amount);
}

QUOR_AS_A_CLIENT void invoke_get(IDispatch* dispatch) {
    DISPPARAMS none{};
    VARIANT result;
    dispatch->Invoke(0x1D, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.lVal);
}

std::vector<double> alternate(benchmark::State& state, const std::vector<std::function<void()>>& calls,
                              int batch) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> spent(calls.size());
    for (auto _ : state) {
        for (std::size_t c = 0; c < calls.size(); ++c) {
            const auto start = Clock::now();
            for (int i = 0; i < batch; ++i) calls[c]();
            spent[c] += Clock::now() - start;
        }
    }
    std::vector<double> per_call;
    for (const auto& s : spent)
        per_call.push_back(std::chrono::duration<double>(s).count() / (static_cast<double>(state.iterations()) * batch));
    return per_call;
}

void BM_InjectionAmountGet(benchmark::State& state) {
    app_testing::SentMessages platform;
    DbManager manager(&platform);
    DbBaseInjection injection(DbObjectIdentifier("E1Tx", "Injection"), true, true);
    manager.Register(&injection, false);
    ComBenchInjection* object = nullptr;
    ComBenchInjection::CreateInstance(&object);
    object->SetDbObject(&injection);
    IDispatch* dispatch = nullptr;
    object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));

    const auto seconds =
        alternate(state, {[&] { vtable_get(object); }, [&] { invoke_get(dispatch); }}, 1000);
    state.counters["vtable_ns"] = seconds[0] * 1e9;
    state.counters["invoke_ns"] = seconds[1] * 1e9;
    state.counters["invoke_over_vtable"] = seconds[1] / seconds[0];

    dispatch->Release();
    object->ReleaseDbObject();
    injection.UnregisterOwner(object);
    object->Release();
    manager.Unregister(&injection);
    manager.Stop();
}
BENCHMARK(BM_InjectionAmountGet);

}  // namespace

BENCHMARK_MAIN();
