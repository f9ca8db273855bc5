// A layer object's property get, get_AmountOfManualErrors of an injection
// object: by vtable and by Invoke, each with the method frame, the database
// key and the refresh of the member. Both run in one program, one after the
// other; their ratio is the cost of Invoke's walk and conversions.
#include <benchmark/benchmark.h>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/application/tests/sent_messages.h"
#include "instruments/transport/object_model/com_base_injection.h"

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

// An injection object over a database object of a manager, as a
// sub-application makes it.
class Injection {
public:
    Injection() {
        manager_.Register(&injection_, false);
        ComBenchInjection::CreateInstance(&object_);
        object_->SetDbObject(&injection_);
        object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
    }
    ~Injection() {
        dispatch_->Release();
        object_->ReleaseDbObject();
        injection_.UnregisterOwner(object_);
        object_->Release();
        manager_.Unregister(&injection_);
        manager_.Stop();
    }
    IBaseInjection* Vtable() { return object_; }
    IDispatch* Dispatch() { return dispatch_; }

private:
    app_testing::SentMessages platform_;
    DbManager manager_{&platform_};
    DbBaseInjection injection_{DbObjectIdentifier("E1Tx", "Injection"), true, true};
    ComBenchInjection* object_ = nullptr;
    IDispatch* dispatch_ = nullptr;
};

void BM_InjectionAmountGetByVtable(benchmark::State& state) {
    Injection injection;
    for (auto _ : state) vtable_get(injection.Vtable());
}
void BM_InjectionAmountGetByInvoke(benchmark::State& state) {
    Injection injection;
    for (auto _ : state) invoke_get(injection.Dispatch());
}
BENCHMARK(BM_InjectionAmountGetByVtable);
BENCHMARK(BM_InjectionAmountGetByInvoke);

}  // namespace

BENCHMARK_MAIN();
