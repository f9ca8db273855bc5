// A property get across processes (the probe of the test local server,
// started through activation) beside the same get on a probe in this
// process. The figures are calls per second and their ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/com/tests/local_server/probe_object.h"
#include "platform/win/registry.h"

namespace {

using namespace quor::com;
using namespace quor::probe;

// A machine root of the benchmark's own, with the probe class registered.
class Setting {
public:
    Setting() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quor-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) root_ = pattern;
        ::setenv("QUOR_ROOT", root_.c_str(), 1);
        reg::write_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kProbeClass) + "\\LocalServer32", "",
                        QUOR_PROBE_SERVER);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    ~Setting() {
        CoUninitialize();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::string root_;
};

CComPtr<IProbe> remote_probe() {
    CComPtr<IProbe> probe;
    CoCreateInstance(kProbeClass, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid, reinterpret_cast<void**>(&probe));
    return probe;
}

CComPtr<IProbe> local_probe() {
    CComPtr<IProbe> probe;
    Probe::CreateInstance(probe);
    return probe;
}

// A client reaches the object through its vtable only.
__attribute__((noinline, optimize("no-devirtualize-speculatively", "no-devirtualize"))) void get(IProbe* probe) {
    LONG value = 0;
    probe->get_Number(&value);
    benchmark::DoNotOptimize(value);
}

// Both in one run, in alternating batches, so that the ratio compares like
// with like: remote_over_local is how many calls in the process one call
// across processes costs.
void BM_RemoteOverLocal(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 100;
    Setting setting;
    CComPtr<IProbe> remote = remote_probe();
    CComPtr<IProbe> local = local_probe();
    if (!remote || !local) {
        state.SkipWithError("no probe");
        return;
    }
    Clock::duration local_time{}, remote_time{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) get(local);
        const auto middle = Clock::now();
        for (int i = 0; i < kBatch; ++i) get(remote);
        const auto end = Clock::now();
        local_time += middle - start;
        remote_time += end - middle;
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    const double local_s = std::chrono::duration<double>(local_time).count();
    const double remote_s = std::chrono::duration<double>(remote_time).count();
    state.counters["local_calls_per_s"] = calls / local_s;
    state.counters["remote_calls_per_s"] = calls / remote_s;
    state.counters["remote_over_local"] = remote_s / local_s;
}
BENCHMARK(BM_RemoteOverLocal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
