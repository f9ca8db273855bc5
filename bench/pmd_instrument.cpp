// The PMD analyser and its instrument helpers beside the plain work they
// wrap, in alternating batches of one run: the acquisition progress read
// of a busy analyser beside the module stand-in's own progress read (aim:
// 1.5 times, or 100 ns more); the state events sent to 1, 4 and 16 sinks
// through the interface table from another thread beside calling the same
// sinks directly (aim: within twice); the framed settings stream's Save and
// GetSizeMax beside the same bytes written with one Write each (aim: within
// 1.5 times).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/batch_timing.h"
#include "bench/fresh_root.h"
#include "hardware_access/model/tests/stand_in_loader.h"
#include "instruments/pmd/Instrument.h"
#include "instruments/pmd/init_options.h"
#include "outside/module_kx47/simulation_control.h"
#include "instruments/pmd/helpers/mt_events_proxy.h"
#include "instruments/pmd/helpers/persist_stream_init_impl.h"
#include "platform/com/activation.h"
#include "platform/com/object.h"

namespace {

constexpr int kBatch = 200;

class Owner : public quor::com::ComObject<Owner, IConnectionPointContainer,
                                          SelvarTools::TIPersistStreamInitImpl<Owner, 1, 0>> {
public:
    static constexpr CLSID clsid = "{6B1D2A3C-4E5F-4071-8293-A4B5C6D7E8F9}"_guid;
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }
    SelvarTools::CProxyIInstrumentEvents<Owner> point{this};

private:
    std::recursive_mutex lock_;
};

class Sink : public quor::com::ComObject<Sink, Tavrick::IInstrumentEvents> {
public:
    HRESULT InstrumentStateChanged(LONG state) override {
        last = state;
        return S_OK;
    }
    HRESULT InstrumentStateTextChanged(BSTR) override { return S_OK; }
    volatile LONG last = 0;
};

// A stream that takes the bytes and keeps none.
class NullStream : public quor::com::ComObject<NullStream, IStream> {
public:
    HRESULT Read(void*, ULONG, ULONG*) override { return S_OK; }
    HRESULT Write(const void* data, ULONG size, ULONG*) override {
        benchmark::DoNotOptimize(data);
        written += size;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return S_OK; }
    HRESULT SetSize(ULARGE_INTEGER) override { return S_OK; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return S_OK; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
    HRESULT Stat(STATSTG*, DWORD) override { return S_OK; }
    HRESULT Clone(IStream**) override { return S_OK; }
    ULONGLONG written = 0;
};

// The baselines call through the interfaces, as the helpers do.
__attribute__((noinline)) void call_sinks(const std::vector<Tavrick::IInstrumentEvents*>& sinks) {
    for (Tavrick::IInstrumentEvents* sink : sinks) sink->InstrumentStateChanged(2);
}

__attribute__((noinline)) void write_frame(IStream* stream) {
    static const BYTE length[4] = {11, 0, 0, 0}, version[4] = {1, 0, 0, 0}, minor[4] = {};
    stream->Write(length, 4, nullptr);
    stream->Write("PERSISTENT", 11, nullptr);
    stream->Write(version, 4, nullptr);
    stream->Write(minor, 4, nullptr);
}

void BM_StateEventsOverDirectCalls(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CComPtr<Owner> owner;
    Owner::CreateInstance(&owner);
    std::vector<CComPtr<Sink>> sinks(static_cast<std::size_t>(state.range(0)));
    for (auto& sink : sinks) {
        Sink::CreateInstance(&sink);
        DWORD cookie = 0;
        owner->point.Advise(sink->GetUnknown(), &cookie);
    }
    std::vector<Tavrick::IInstrumentEvents*> direct_sinks;
    for (auto& sink : sinks) direct_sinks.push_back(sink.p);
    double direct = 0, fired = 0;
    for (auto _ : state) {
        std::thread([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            direct += quor::bench::batch_ns(kBatch, [&] { call_sinks(direct_sinks); });
            fired += quor::bench::batch_ns(kBatch, [&] { owner->point.FireInstrumentState(2); });
            CoUninitialize();
        }).join();
    }
    state.counters["direct_ns"] = direct / (static_cast<double>(state.iterations()) * kBatch);
    state.counters["fired_ns"] = fired / (static_cast<double>(state.iterations()) * kBatch);
    state.counters["ratio"] = fired / direct;
    sinks.clear();
    owner = nullptr;
    CoUninitialize();
}
BENCHMARK(BM_StateEventsOverDirectCalls)->Arg(1)->Arg(4)->Arg(16);

void BM_FramedSaveOverPlainWrites(benchmark::State& state) {
    CComPtr<Owner> owner;
    Owner::CreateInstance(&owner);
    CComPtr<IStream> stream;
    NullStream::CreateInstance(stream);
    IPersistStreamInit* persist = owner.p;
    double plain = 0, saved = 0, sized = 0;
    for (auto _ : state) {
        plain += quor::bench::batch_ns(kBatch, [&] { write_frame(stream); });
        saved += quor::bench::batch_ns(kBatch, [&] { persist->Save(stream, FALSE); });
        sized += quor::bench::batch_ns(kBatch, [&] {
            ULARGE_INTEGER size{};
            persist->GetSizeMax(&size);
            benchmark::DoNotOptimize(size);
        });
    }
    state.counters["save_ratio"] = saved / plain;
    state.counters["size_ratio"] = sized / plain;
}
BENCHMARK(BM_FramedSaveOverPlainWrites);

// Tells the bench when the analyser's initialisation has ended.
class InitEnd : public quor::com::ComObject<InitEnd, Quellis::_IPMDKx47InstrumentEvents> {
public:
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id == Quellis::DISPID_InitCompleted) ended = true;
        return S_OK;
    }
    std::atomic<bool> ended{false};
};

// A busy analyser (a nulling whose end the module holds) over the
// registered stand-ins, and a second module controller of the same class
// read directly; made once for the run and left busy to its end.
struct BusyAnalyser {
    CComPtr<Quellis::CQuellis> analyser;
    CComPtr<PmdSimulation::IPmdSimulation> module, direct_module;
    CComPtr<ModuleKx47::IModuleProcess> direct;
    bool busy = false;
};

BusyAnalyser& TheBusyAnalyser() {
    static BusyAnalyser& made = *[] {
        auto* made = new BusyAnalyser;  // lives to the process's end
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        stand_in::RegisterStandIn(QUOR_MODULE_KX47);
        stand_in::RegisterStandIn(QUOR_PELLMAR);
        stand_in::RegisterStandIn(QUOR_RESULTS_KX47);
        Quellis::CQuellis::CreateInstance(&made->analyser);
        CComPtr<InitEnd> end;
        InitEnd::CreateInstance(&end);
        CComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        made->analyser->FindConnectionPoint(Quellis::_IPMDKx47InstrumentEvents::iid, &point);
        point->Advise(end->GetUnknown(), &cookie);
        made->analyser->Initialize(0, 0, 3, 0, nullptr, CComBSTR(u"SIMULATE,NO_CALIB"));
        for (int waited = 0; !end->ended && waited < 5000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        point->Unadvise(cookie);
        PmdSimulation::get_simulation(u"Quor.ModuleKx47Simulation:0.0.3.0", &made->module);
        CoCreateInstance(Quellis::CLSID_ModuleKx47Simulation, nullptr, CLSCTX_INPROC_SERVER,
                         ModuleKx47::IModuleProcess::iid, reinterpret_cast<void**>(&made->direct));
        PmdSimulation::get_simulation(u"Quor.ModuleKx47Simulation:2", &made->direct_module);
        LONG progress = 0;
        made->busy = made->module && made->direct && made->direct_module &&
                     made->module->HoldEvents(VARIANT_TRUE) == S_OK && made->analyser->DoOffsetNulling() == S_OK &&
                     made->analyser->AcquisitionProgressGet(&progress) == S_OK;
        return made;
    }();
    return made;
}

// The stand-ins log every call: both logs are cleared between batches, so
// that each side appends to a short log.
void BM_AcquisitionProgressOverTheModulesOwn(benchmark::State& state) {
    BusyAnalyser& busy = TheBusyAnalyser();
    if (!busy.busy) {
        state.SkipWithError("no busy analyser over the stand-ins");
        return;
    }
    LONG progress = 0;
    double plain = 0, read = 0;
    for (auto _ : state) {
        busy.module->ClearLog();
        busy.direct_module->ClearLog();
        plain += quor::bench::batch_ns(kBatch, [&] {
            busy.direct->get_Progress(&progress);
            benchmark::DoNotOptimize(progress);
        });
        read += quor::bench::batch_ns(kBatch, [&] {
            busy.analyser->AcquisitionProgressGet(&progress);
            benchmark::DoNotOptimize(progress);
        });
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    state.counters["direct_ns"] = plain / calls;
    state.counters["read_ns"] = read / calls;
    state.counters["ratio"] = read / plain;
    state.counters["extra_ns"] = (read - plain) / calls;
}
BENCHMARK(BM_AcquisitionProgressOverTheModulesOwn);

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
