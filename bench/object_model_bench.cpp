// The server's object model in process: a LONG property get by vtable, by
// one interface's Invoke, and by the walk over three dual interfaces with
// the member on the first and on the third; enumerating a collection's
// storage with Next(1) and Next(100); _NewEnum at 10 and 10,000 elements;
// the server's number and string collections enumerated in this process and
// from another (the object-model test server).
// Each ratio is measured in one run, in alternating batches.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/fresh_root.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/tests/local_server/object_model_host.h"
#include "platform/com/activation.h"
#include "platform/com/guid_text.h"
#include "platform/com/multi_dispatch.h"
#include "platform/com/registry_text.h"
#include "platform/win/registry.h"
#include "platform/com/storage_enumerator.h"
#include "platform/com/variant.h"

namespace {

// Each of the three interfaces adds one getter directly after IDispatch's own methods. The
// protected destructor keeps a caller from deleting through an interface pointer, since objects
// end by Release, and being non-virtual it takes no vtable slot.
struct IOne : IDispatch {
    static constexpr IID iid = "{8B2D4F61-3A95-4C17-9E0B-5D7A1C3E9F01}"_guid;
    virtual HRESULT get_Level(LONG* value) = 0;

protected:
    ~IOne() = default;
};
struct ITwo : IDispatch {
    static constexpr IID iid = "{8B2D4F61-3A95-4C17-9E0B-5D7A1C3E9F02}"_guid;
    virtual HRESULT get_Width(LONG* value) = 0;

protected:
    ~ITwo() = default;
};
struct IThree : IDispatch {
    static constexpr IID iid = "{8B2D4F61-3A95-4C17-9E0B-5D7A1C3E9F03}"_guid;
    virtual HRESULT get_Depth(LONG* value) = 0;

protected:
    ~IThree() = default;
};

}  // namespace

// These specializations must stand before anything that would instantiate dispatch_table for the
// same interface, and in a namespace enclosing quor::com. That is why the unnamed namespace closes
// above and opens again below.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IOne>() {
    // Built once, on the first call, and returned by reference afterwards. The ids 1, 2 and 3
    // differ across the three interfaces, so on Triple an id names one member only.
    static const DispatchTable table{prop_get(1, "Level", &IOne::get_Level)};
    return table;
}
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITwo>() {
    static const DispatchTable table{prop_get(2, "Width", &ITwo::get_Width)};
    return table;
}
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IThree>() {
    static const DispatchTable table{prop_get(3, "Depth", &IThree::get_Depth)};
    return table;
}

namespace {

using namespace quor::com;

// One dual interface, served by ComObject's own layer.
class Single : public ComObject<Single, IOne> {
public:
    // The comma operator stores the incremented counter through the pointer, then yields S_OK as
    // the result. The pointer must not be null, and the increment is plain, so calls belong on one
    // thread.
    HRESULT get_Level(LONG* value) override { return *value = ++value_, S_OK; }

private:
    LONG value_ = 0;
};

// Three dual interfaces, served by the walk.
class Triple
    : public CoclassDispatch<Triple, ComObject<Triple, IOne, ITwo, IThree, ProvideClassInfo<Triple>>> {
public:
    static constexpr CLSID clsid = "{8B2D4F61-3A95-4C17-9E0B-5D7A1C3E9F10}"_guid;
    using coclass = Coclass<Implements<IOne, IMPLTYPEFLAG_FDEFAULT>, Implements<ITwo>, Implements<IThree>>;
    // The three getters share one counter and have the same body, so a difference between reading
    // id 1 and id 3 comes from dispatch and not from the getter.
    HRESULT get_Level(LONG* value) override { return *value = ++value_, S_OK; }
    HRESULT get_Width(LONG* value) override { return *value = ++value_, S_OK; }
    HRESULT get_Depth(LONG* value) override { return *value = ++value_, S_OK; }

private:
    LONG value_ = 0;
};

// Keeps the compiler from inlining these callers or turning their virtual calls into direct ones
// once it sees the concrete class. Otherwise vtable_get could time an inlined getter instead of a
// call through the vtable.
#define QUOR_AS_A_CLIENT __attribute__((noinline, optimize("no-devirtualize-speculatively", "no-devirtualize")))

QUOR_AS_A_CLIENT void vtable_get(IOne* one) {
    LONG value = 0;
    one->get_Level(&value);
    benchmark::DoNotOptimize(value);
}

QUOR_AS_A_CLIENT void invoke_get(IDispatch* dispatch, DISPID id) {
    DISPPARAMS none{};
    VARIANT result;
    // A property get takes no arguments, so the DISPPARAMS stay empty. The LONG result owns no
    // memory and needs no VariantClear.
    dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.lVal);
}

// Creates a T and hands it back as its base I. The caller ends the object's life with Release.
template <class T, class I>
I* make() {
    T* made = nullptr;
    T::CreateInstance(&made);
    return made;
}

// Seconds per call of each of `calls`, run in alternating batches.
std::vector<double> alternate(benchmark::State& state, const std::vector<std::function<void()>>& calls,
                              int batch) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> spent(calls.size());
    for (auto _ : state) {
        // Every iteration runs one batch of each call in turn, so a change in load or clock speed
        // falls on all of them. The clock is read only around a batch, which spreads its cost over
        // the calls.
        for (std::size_t c = 0; c < calls.size(); ++c) {
            const auto start = Clock::now();
            for (int i = 0; i < batch; ++i) calls[c]();
            spent[c] += Clock::now() - start;
        }
    }
    std::vector<double> per_call;
    // The divisor is all the calls made: 3 iterations of 1000 are 3000 calls, so 60 microseconds
    // spent give 20 ns per call. The iteration count is read after the loop, when it is final.
    for (const auto& s : spent)
        per_call.push_back(std::chrono::duration<double>(s).count() / (static_cast<double>(state.iterations()) * batch));
    return per_call;
}

void BM_PropertyGet(benchmark::State& state) {
    IOne* single = make<Single, IOne>();
    IOne* triple = make<Triple, IOne>();
    // The order here fixes the indexes into seconds below; 1 and 3 are the ids of Level and Depth.
    const auto seconds = alternate(state,
                                   {[&] { vtable_get(single); }, [&] { invoke_get(single, 1); },
                                    [&] { invoke_get(triple, 1); }, [&] { invoke_get(triple, 3); }},
                                   1000);
    // The library's own time per iteration covers all four batches together, so the separate costs
    // are read from these counters.
    state.counters["vtable_ns"] = seconds[0] * 1e9;
    state.counters["invoke_ns"] = seconds[1] * 1e9;
    state.counters["walk_first_ns"] = seconds[2] * 1e9;
    state.counters["walk_third_ns"] = seconds[3] * 1e9;
    state.counters["walk_first_over_invoke"] = seconds[2] / seconds[1];
    state.counters["walk_third_over_invoke"] = seconds[3] / seconds[1];
    single->Release();
    triple->Release();
}
BENCHMARK(BM_PropertyGet);

struct IStore : IUnknown {
    static constexpr IID iid = "{8B2D4F61-3A95-4C17-9E0B-5D7A1C3E9F20}"_guid;

protected:
    ~IStore() = default;
};

template <class Element>
class Store : public ComObject<Store<Element>, IStore> {
public:
    std::vector<Element> values;
    IEnumVARIANT* enumerate() {
        IUnknown* made = nullptr;
        // The this-> is needed because the base class depends on Element, and a bare GetUnknown
        // would not be looked up there.
        CreateStorageEnumerator(this->GetUnknown(), values, nullptr, &made);
        // The cast takes no new reference: the one from creation passes to the caller, who must
        // release it. It relies on the returned pointer being the enumerator's IEnumVARIANT.
        return static_cast<IEnumVARIANT*>(made);
    }
};

template <class Element>
Store<Element>* store_of(std::size_t count, const Element& value) {
    Store<Element>* made = nullptr;
    Store<Element>::CreateInstance(&made);
    made->values.assign(count, value);
    return made;
}

// ns per element, enumerating 10,000 elements with Next(range(0)).
template <class Element>
void enumerate(benchmark::State& state, const Element& value) {
    constexpr std::size_t kCount = 10000;
    Store<Element>* store = store_of(kCount, value);
    const ULONG chunk = static_cast<ULONG>(state.range(0));
    std::vector<VARIANT> items(chunk);
    for (auto _ : state) {
        IEnumVARIANT* e = store->enumerate();
        ULONG fetched = 0;
        // A short last chunk comes back as S_FALSE, which still counts as success, so the end is
        // known by fetched being 0. With chunks of 100, that is 100 full calls and one empty one.
        while (SUCCEEDED(e->Next(chunk, items.data(), &fetched)) && fetched) {
            // Text elements own their strings, so each slot is cleared before Next fills it again.
            // This clearing is part of the measured time, as are creating and releasing the
            // enumerator.
            for (ULONG i = 0; i < fetched; ++i) VariantClear(&items[i]);
        }
        e->Release();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
    store->Release();
}
void BM_EnumerateNumbers(benchmark::State& state) { enumerate<int>(state, 7); }
void BM_EnumerateTexts(benchmark::State& state) { enumerate<std::string>(state, std::string("OC-192")); }
BENCHMARK(BM_EnumerateNumbers)->Arg(1)->Arg(100);
BENCHMARK(BM_EnumerateTexts)->Arg(1)->Arg(100);

// _NewEnum at 10 and at 10,000 elements: the ratio shows whether it depends
// on the size.
void BM_NewEnum(benchmark::State& state) {
    Store<int>* small = store_of<int>(10, 1);
    Store<int>* large = store_of<int>(10000, 1);
    // Release drops the enumerator's reference at once, so a call times creation and destruction
    // without fetching an element.
    const auto seconds = alternate(state, {[&] { small->enumerate()->Release(); }, [&] { large->enumerate()->Release(); }},
                                   1000);
    state.counters["at_10_ns"] = seconds[0] * 1e9;
    state.counters["at_10000_ns"] = seconds[1] * 1e9;
    state.counters["large_over_small"] = seconds[1] / seconds[0];
    small->Release();
    large->Release();
}
BENCHMARK(BM_NewEnum);

// A machine root of the benchmark's own, with the object-model server registered.
class ServerSetting {
public:
    ServerSetting() {
        // COM finds the program to start through this key, so it must be written before the host
        // is created.
        reg::write_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kObjectModelHostClass) + "\\LocalServer32", "",
                        QUOR_OBJECT_MODEL_SERVER);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    ~ServerSetting() {
        CoUninitialize();
    }

private:
    // As a member, the root exists before the constructor body writes the registry and outlasts
    // the CoUninitialize in the destructor.
    quor::bench::FreshRoot root_;
};

// Every element of `list` through a new enumerator, `chunk` at a time.
template <class Itf>
void walk(Itf* list, std::vector<VARIANT>& items) {
    CComPtr<IUnknown> unknown;
    list->get__NewEnum(&unknown);
    CComPtr<IEnumVARIANT> e;
    unknown->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&e));
    ULONG fetched = 0;
    while (SUCCEEDED(e->Next(static_cast<ULONG>(items.size()), items.data(), &fetched)) && fetched) {
        for (ULONG i = 0; i < fetched; ++i) VariantClear(&items[i]);
    }
}

// ns per element over 10,000 elements of collection Itf (its class C made
// here, and by the server), with Next(range(0)); remote_over_local is the
// ratio of the two in this run.
template <class C, class Itf>
void enumerate_across(benchmark::State& state) {
    constexpr LONG kCount = 10000;
    // Declared before the COM pointers so that it is destroyed after them: they must release their
    // objects before CoUninitialize.
    ServerSetting setting;
    CComPtr<IObjectModelHost> host;
    CoCreateInstance(kObjectModelHostClass, nullptr, CLSCTX_LOCAL_SERVER, IObjectModelHost::iid,
                     reinterpret_cast<void**>(&host));
    CComPtr<IDispatch> made;
    CComPtr<Itf> remote;
    // The tests run in order: a failed activation shows as a null host, and made is used only once
    // Collection has succeeded.
    if (!host || FAILED(host->Collection(CollectionRow<Itf>(), kCount, &made)) ||
        FAILED(made->QueryInterface(Itf::iid, reinterpret_cast<void**>(&remote)))) {
        state.SkipWithError("no object-model server");
        return;
    }
    CComPtr<C> local;
    C::CreateInstance(&local.p);
    // Only the matching branch is compiled for each collection, so C needs just one of AddStrings
    // and AddValues.
    if constexpr (std::is_same_v<typename Itf::element_type, BSTR>) {
        std::list<std::string> names;
        for (LONG i = 1; i <= kCount; ++i) names.push_back("Member " + std::to_string(i));
        local->AddStrings(names);
    } else {
        std::list<LONG> values;
        for (LONG i = 1; i <= kCount; ++i) values.push_back(i);
        local->AddValues(values);
    }
    std::vector<VARIANT> items(static_cast<std::size_t>(state.range(0)));
    // One walk already covers 10,000 elements, so a batch of 1 is long enough to time. Itf is
    // spelled out for local because it cannot be deduced from a CComPtr to the class.
    const auto seconds = alternate(state, {[&] { walk<Itf>(local, items); }, [&] { walk(remote.p, items); }}, 1);
    // seconds holds whole walks, hence the division by kCount: a walk of 2 ms is 200 ns per
    // element.
    state.counters["local_ns_per_element"] = seconds[0] / kCount * 1e9;
    state.counters["remote_ns_per_element"] = seconds[1] / kCount * 1e9;
    state.counters["remote_over_local"] = seconds[1] / seconds[0];
}
void BM_EnumerateNumbersAcrossProcesses(benchmark::State& state) {
    enumerate_across<quor::transport::ComFramingList, IFramingList>(state);
}
void BM_EnumerateTextsAcrossProcesses(benchmark::State& state) {
    enumerate_across<quor::transport::ComMemberList, IMemberList>(state);
}
// The library may call the function several times while settling the iteration count; each call
// builds its setting and collections anew, outside the timed loop. The millisecond unit applies to
// the library's time columns, not to the counters.
BENCHMARK(BM_EnumerateNumbersAcrossProcesses)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumerateTextsAcrossProcesses)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
