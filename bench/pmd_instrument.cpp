// The instrument helpers of the PMD analyser beside the plain work they
// wrap, in alternating batches of one run: the state events sent to 1, 4
// and 16 sinks through the interface table from another thread beside
// calling the same sinks directly; the framed settings stream's Save and
// GetSizeMax beside the same bytes written with one Write each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/batch_timing.h"
#include "bench/fresh_root.h"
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

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
