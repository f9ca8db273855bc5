// The optical loss test set's object beside the plain work it wraps, in
// alternating batches of one run: get_State of an initialised object (a
// refresh through the controller stand-in) beside the stand-in's get_State
// called directly (aim: within 1.5 times, or 50 ns more); Save beside the
// same 23 bytes written with one Write to the same stream, and GetSizeMax
// beside the same bytes written with one Write to a counting stream (aims:
// within 1.5 times).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/batch_timing.h"
#include "bench/fresh_root.h"
#include "instruments/loss_test/Ferrick.h"
#include "instruments/pmd/helpers/stream_count.h"
#include "platform/com/activation.h"
#include "platform/com/stream.h"

namespace {

constexpr int kBatch = 200;
constexpr BYTE kHeader[23] = {11, 0, 0, 0, 'P', 'E', 'R', 'S', 'I', 'S', 'T', 'E', 'N', 'T', 0, 1, 0, 0, 0, 0, 0, 0, 0};

// An initialised object and its controller's own interface; `failed` names
// the step that failed, so that the benchmarks stop with it instead of
// calling through a null pointer.
struct Instrument {
    Instrument() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        failed = Make();
    }
    ~Instrument() {
        controller.Release();
        instrument.Release();
        CoUninitialize();
    }
    const char* Make() {
        if (FAILED(ControlerWq31::register_stand_in())) return "the controller stand-in's registration failed";
        // Through its class object, as a client makes it.
        CComPtr<IClassFactory> factory;
        quor::com::GetClassObject<Ferrick::CFerrick>(IClassFactory::iid, reinterpret_cast<void**>(&factory));
        if (!factory || FAILED(factory->CreateInstance(nullptr, Tavrick::IInstrument::iid,
                                                       reinterpret_cast<void**>(&instrument))))
            return "the loss test set's object was not made";
        CComPtr<Tavrick::IInitializeInstrumentLocation> location;
        instrument->QueryInterface(Tavrick::IInitializeInstrumentLocation::iid, reinterpret_cast<void**>(&location));
        if (!location || FAILED(location->Initialize(0, 0, 3, 0, nullptr, nullptr)))
            return "the object's initialisation failed";
        CComPtr<Ferrick::IFerrick> ferrick;
        instrument->QueryInterface(Ferrick::IFerrick::iid, reinterpret_cast<void**>(&ferrick));
        CComPtr<IUnknown> own;
        if (!ferrick || FAILED(ferrick->get_Controller(&own)) || !own) return "the object has no controller";
        own->QueryInterface(Sondrel::IModuleController::iid, reinterpret_cast<void**>(&controller));
        return controller ? nullptr : "the controller refuses its own interface";
    }
    CComPtr<Tavrick::IInstrument> instrument;
    CComPtr<Sondrel::IModuleController> controller;
    const char* failed = nullptr;
};

void BM_StateOverTheControllersOwn(benchmark::State& state) {
    Instrument made;
    if (made.failed) return state.SkipWithError(made.failed);
    double direct = 0, relayed = 0;
    for (auto _ : state) {
        direct += quor::bench::batch_ns(kBatch, [&] {
            LONG value = 0;
            made.controller->get_State(&value);
            benchmark::DoNotOptimize(value);
        });
        relayed += quor::bench::batch_ns(kBatch, [&] {
            LONG value = 0;
            made.instrument->get_State(&value);
            benchmark::DoNotOptimize(value);
        });
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    state.counters["direct_ns"] = direct / calls;
    state.counters["object_ns"] = relayed / calls;
    state.counters["ratio"] = relayed / direct;
    state.counters["extra_ns"] = (relayed - direct) / calls;
}
BENCHMARK(BM_StateOverTheControllersOwn);

void BM_SaveOverOneWrite(benchmark::State& state) {
    Instrument made;
    if (made.failed) return state.SkipWithError(made.failed);
    CComPtr<IPersistStreamInit> persist;
    made.instrument->QueryInterface(IPersistStreamInit::iid, reinterpret_cast<void**>(&persist));
    CComPtr<IStream> stream;
    quor::com::create_memory_stream(&stream);
    const LARGE_INTEGER start{};
    double plain = 0, saved = 0, counted = 0, sized = 0;
    for (auto _ : state) {
        plain += quor::bench::batch_ns(kBatch, [&] {
            stream->Seek(start, STREAM_SEEK_SET, nullptr);
            stream->Write(kHeader, sizeof kHeader, nullptr);
        });
        saved += quor::bench::batch_ns(kBatch, [&] {
            stream->Seek(start, STREAM_SEEK_SET, nullptr);
            persist->Save(stream, FALSE);
        });
        // GetSizeMax counts what Save writes: the same bytes into a counting stream.
        counted += quor::bench::batch_ns(kBatch, [&] {
            SelvarTools::CStreamCount counter;
            IStream* through = &counter;  // called as Save calls it, through the interface
            benchmark::DoNotOptimize(through);
            through->Write(kHeader, sizeof kHeader, nullptr);
            ULARGE_INTEGER size{};
            size.QuadPart = counter.count();
            benchmark::DoNotOptimize(size);
        });
        sized += quor::bench::batch_ns(kBatch, [&] {
            ULARGE_INTEGER size{};
            persist->GetSizeMax(&size);
            benchmark::DoNotOptimize(size);
        });
    }
    state.counters["save_ratio"] = saved / plain;
    state.counters["size_ratio"] = sized / counted;
}
BENCHMARK(BM_SaveOverOneWrite);

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
