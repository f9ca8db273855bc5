// Scans of the PMD analyser over the stand-ins, at zero acquisition and
// analysis time, beside the plain work they contain, in alternating batches
// of one run:
// - a normal scan from Start to AnalysisCompleted for 64 Ki and 1 Mi
//   samples with a 16 Ki-point envelope, beside the same bytes copied alone
//   (the acquisition once, the envelope twice, as the stand-ins copy them)
//   plus two bare thread hand-offs (aim: within twice at 1 Mi); the records
//   the scans leave are removed between rounds, outside the timing;
// - the first extinction-ratio scan of 1 Mi samples (the values the bench
//   gives the module) beside the same values copied as the module and the
//   analyser copy them, two bare thread hand-offs, and the same lines
//   formatted by to_chars into one buffer and written to the same folder
//   with one system call, the least its writer can do (aim: within 1.5 times);
// - SafeArrayToVector of 1 Mi values beside a new vector copied from the
//   same values (aim: within twice).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/batch_timing.h"
#include "bench/fresh_root.h"
#include "hardware_access/model/tests/stand_in_loader.h"
#include "instruments/pmd/Instrument.h"
#include "instruments/pmd/SafeArrayToVector.h"
#include "instruments/pmd/scan_data.h"
#include "outside/results_kx47/results_kx47.h"
#include "outside/module_kx47/simulation_control.h"
#include "platform/com/activation.h"
#include "platform/com/safearray.h"
#include "platform/win/machine_root.h"

namespace {

using namespace Quellis;


constexpr ULONG kEnvelopePoints = 16 * 1024;

// Wakes the bench at each completion.
class Ends : public quor::com::ComObject<Ends, _IPMDKx47InstrumentEvents> {
public:
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        std::lock_guard hold(lock_);
        if (id == DISPID_InitCompleted || id == DISPID_AnalysisCompleted || id == DISPID_AbortCompleted) ++ended_;
        changed_.notify_all();
        return S_OK;
    }
    void Wait(int count) {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [&] { return ended_ >= count; });
    }
    int Ended() {
        std::lock_guard hold(lock_);
        return ended_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int ended_ = 0;
};

struct Analyser {
    CComPtr<CQuellis> object;
    CComPtr<Ends> ends;
    CComPtr<PmdSimulation::IPmdSimulation> module, analysis;
};

// A ready analyser over the registered stand-ins, made once for the run.
Analyser& TheAnalyser() {
    static Analyser analyser = [] {
        Analyser made;
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        stand_in::RegisterStandIn(QUOR_MODULE_KX47);
        stand_in::RegisterStandIn(QUOR_PELLMAR);
        stand_in::RegisterStandIn(QUOR_RESULTS_KX47);
        CQuellis::CreateInstance(&made.object);
        Ends::CreateInstance(&made.ends);
        CComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        made.object->FindConnectionPoint(_IPMDKx47InstrumentEvents::iid, &point);
        point->Advise(made.ends->GetUnknown(), &cookie);
        made.object->Initialize(0, 0, 2, 0, nullptr, CComBSTR(u"SIMULATE{5D21C7E4-9A3B-4F60-B8D2-71E0C4A93F58}"));
        made.ends->Wait(1);
        PmdSimulation::get_simulation(u"Quor.ModuleKx47Simulation:0.0.2.0", &made.module);
        PmdSimulation::get_simulation(u"Quor.PellmarSimulation:1", &made.analysis);
        std::vector<DOUBLE> envelope(kEnvelopePoints, 0.5);
        CComVariant points;
        points.parray = quor::com::safe_array_of(VT_R8, envelope.data(), kEnvelopePoints);
        points.vt = VT_ARRAY | VT_R8;
        made.analysis->SetValue(CComBSTR(u"Envelope"), points);
        return made;
    }();
    return analyser;
}

// The same DUT each time: a scan, not the making of DUT records, is measured.
void Scan(Analyser& analyser) {
    const int ended = analyser.ends->Ended();
    analyser.object->Start(CComBSTR(u"bench"), TRUE);
    analyser.ends->Wait(ended + 1);
}

// Outside the timing: the acquisition records the scans left in the DUT
// go, so that a scan's record is made in memory the earlier ones gave back
// rather than in a heap that grows by a record's copies at every scan.
void ForgetRecords(Analyser& analyser) {
    CComPtr<IUnknown> inspection;
    if (FAILED(analyser.object->get_Inspection(&inspection))) return;
    CComQIPtr<RESULTSKX47Lib::IInspection> duts(inspection);
    LONG count = 0;
    if (!duts || FAILED(duts->get_Count(&count))) return;
    for (LONG position = 1; position <= count; ++position) {
        CComPtr<RESULTSKX47Lib::IDUT> dut;
        LONG records = 0;
        if (FAILED(duts->get_Item(position, &dut)) || FAILED(dut->get_Count(&records))) continue;
        while (records > 0 && SUCCEEDED(dut->RemoveAcquisition(records))) --records;
    }
}

// A bare hand-off to another thread and back.
class HandOff {
public:
    HandOff() : thread_([this] { Serve(); }) {}
    ~HandOff() {
        {
            std::lock_guard hold(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Round() {
        std::unique_lock hold(lock_);
        ++asked_;
        changed_.notify_all();
        changed_.wait(hold, [&] { return answered_ == asked_; });
    }

private:
    void Serve() {
        std::unique_lock hold(lock_);
        for (;;) {
            changed_.wait(hold, [&] { return stop_ || asked_ != answered_; });
            if (stop_) return;
            answered_ = asked_;
            changed_.notify_all();
        }
    }
    std::mutex lock_;
    std::condition_variable changed_;
    long asked_ = 0, answered_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

void BM_NormalScanOverCopies(benchmark::State& state) {
    Analyser& analyser = TheAnalyser();
    const auto samples = static_cast<std::size_t>(state.range(0));
    analyser.module->SetValue(CComBSTR(u"SampleCount"), CComVariant(static_cast<LONG>(samples)));
    analyser.object->put_ScanProcess(SCAN_NORMAL);
    std::vector<USHORT> acquisition(samples, 7), acquisitionCopy(samples);
    std::vector<DOUBLE> envelope(kEnvelopePoints, 0.5), envelopeCopy(kEnvelopePoints);
    HandOff handOff;
    double scanned = 0, copied = 0;
    for (auto _ : state) {
        copied += quor::bench::batch_ns(1, [&] {
            std::memcpy(acquisitionCopy.data(), acquisition.data(), samples * sizeof(USHORT));
            for (int i = 0; i < 2; ++i) std::memcpy(envelopeCopy.data(), envelope.data(), kEnvelopePoints * 8);
            benchmark::DoNotOptimize(acquisitionCopy.data());
            benchmark::DoNotOptimize(envelopeCopy.data());
            handOff.Round();
            handOff.Round();
        });
        scanned += quor::bench::batch_ns(1, [&] { Scan(analyser); });
        ForgetRecords(analyser);
    }
    state.counters["scan_us"] = scanned / 1000 / static_cast<double>(state.iterations());
    state.counters["copies_us"] = copied / 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = scanned / copied;
}
BENCHMARK(BM_NormalScanOverCopies)->Arg(64 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

// The least the scan's writer can do: the lines formatted by to_chars into
// one buffer and written with one system call to a new file.
void WritePlainLines(const std::filesystem::path& path, const std::vector<std::uint16_t>& values) {
    const std::size_t n = values.size() / 2;
    std::string text(n * 15, '\0');
    char* at = text.data();
    for (std::size_t i = 0; i < n; ++i) {
        at = std::to_chars(at, at + 5, values[i]).ptr;
        *at++ = '\t';
        at = std::to_chars(at, at + 5, values[n + i]).ptr;
        *at++ = '\r';
        *at++ = '\n';
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const auto size = static_cast<std::size_t>(at - text.data());
    benchmark::DoNotOptimize(::write(fd, text.data(), size));
    ::close(fd);
}

// The acquisition the module gives for every scan: the same values for the
// scan and for its baseline, varied as a module's samples are.
CComVariant GivenAcquisition(const std::vector<std::uint16_t>& values) {
    CComVariant given;
    given.parray = quor::com::safe_array_of(VT_UI2, values.data(), static_cast<ULONG>(values.size()));
    given.vt = VT_ARRAY | VT_UI2;
    return given;
}

// Whether every file in `folder`, the scans' and the baseline's, has one size.
bool SameSizes(const std::filesystem::path& folder) {
    std::error_code error;
    std::uintmax_t size = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::uintmax_t own = entry.file_size(error);
        if (error || (size && own != size)) return false;
        size = own;
    }
    return size > 0 && !error;
}

void BM_ExtRatio1OverPlainWrites(benchmark::State& state) {
    Analyser& analyser = TheAnalyser();
    constexpr std::size_t kSamples = 1024 * 1024;
    std::vector<std::uint16_t> values(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) values[i] = static_cast<std::uint16_t>(i * 40503u >> 4);
    analyser.module->SetValue(CComBSTR(u"AcquisitionData"), GivenAcquisition(values));
    const auto folder = *quor::win::map_path("C:\\er1");
    std::filesystem::create_directories(folder);
    analyser.object->put_ExtRatio1ResultDir(CComBSTR(u"C:\\er1"));
    analyser.object->put_ScanProcess(SCAN_EXT_RATIO_1);
    HandOff handOff;
    double scanned = 0, plain = 0;
    long file = 0;
    for (auto _ : state) {
        plain += quor::bench::batch_ns(1, [&] {
            // The module's copy of the acquisition and the analyser's, and
            // the two threads a scan crosses, before the lines.
            std::vector<std::uint16_t> handed(values);
            std::vector<std::uint16_t> taken(handed);
            handOff.Round();
            handOff.Round();
            WritePlainLines(folder / ("plain_" + std::to_string(++file) + ".asc"), taken);
        });
        scanned += quor::bench::batch_ns(1, [&] { Scan(analyser); });
    }
    analyser.module->SetValue(CComBSTR(u"AcquisitionData"), CComVariant());
    if (!SameSizes(folder)) state.SkipWithError("the scan wrote other lines than its baseline");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.counters["scan_ms"] = scanned / 1e6 / static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain / 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio"] = scanned / plain;
}
BENCHMARK(BM_ExtRatio1OverPlainWrites)->Unit(benchmark::kMillisecond);

void BM_SafeArrayToVectorOverVectorCopy(benchmark::State& state) {
    constexpr ULONG kValues = 1024 * 1024;
    std::vector<USHORT> source(kValues, 3);
    SAFEARRAY* array = quor::com::safe_array_of(VT_UI2, source.data(), kValues);
    double copied = 0, plain = 0;
    for (auto _ : state) {
        plain += quor::bench::batch_ns(1, [&] {
            std::vector<std::uint16_t> v(source.begin(), source.end());
            benchmark::DoNotOptimize(v.data());
        });
        copied += quor::bench::batch_ns(1, [&] {
            std::vector<std::uint16_t> v;
            SafeArrayToVector(array, v);
            benchmark::DoNotOptimize(v.data());
        });
    }
    SafeArrayDestroy(array);
    state.counters["ratio"] = copied / plain;
}
BENCHMARK(BM_SafeArrayToVectorOverVectorCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
