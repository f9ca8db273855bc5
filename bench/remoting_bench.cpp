// A property get across processes (the probe of the test local server,
// started through activation) beside the same get on a probe in this
// process. The figures are calls per second and their ratio. Besides, the
// same get over a remote-access link on loopback TCP.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/com/remote_access.h"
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

// This process serves remote access for the probe class and is its remote
// client too, so each call crosses loopback TCP twice (there and back).
void BM_NetworkLink(benchmark::State& state) {
    Setting setting;
    constexpr GUID kAppId = "{5A1C3E77-2B4D-4F6A-8C9E-0D1F2A3B4C5D}"_guid;
    reg::write_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kProbeClass), "AppID", to_string(kAppId));
    reg::write_text(HKEY_CLASSES_ROOT, "AppID\\" + to_string(kAppId), "DllSurrogate", "");
    CComPtr<IClassFactory> factory(new ClassFactory<Probe>);
    DWORD cookie = 0;
    CoRegisterClassObject(kProbeClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    RemoteAccessSettings settings;
    settings.port = 0;
    const std::string secret = "a secret for the benchmark only";
    const std::filesystem::path file = std::filesystem::path(std::getenv("QUOR_ROOT")) / "C/Quor/Remote/RemoteAccess.key";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << secret;
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    RemoteAccessServer server;
    if (FAILED(server.Start(settings))) {
        state.SkipWithError("remote access did not start");
        return;
    }
    CComPtr<IProbe> probe;
    create_remote_instance("127.0.0.1:" + std::to_string(server.Port()), secret, kProbeClass, IProbe::iid,
                           reinterpret_cast<void**>(&probe.p));
    if (!probe) {
        state.SkipWithError("no probe");
        return;
    }
    for (auto _ : state) get(probe);
    state.counters["link_calls_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                            benchmark::Counter::kIsRate);
    probe.Release();
    server.Stop();
    CoRevokeClassObject(cookie);
}
BENCHMARK(BM_NetworkLink)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
