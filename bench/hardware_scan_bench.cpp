// The first scan of the hardware model over the transport stand-in: a
// chassis of 1000 modules (100 units of 10 modules on one card) and the
// demonstration chassis, at a latency of 0 and of 50 µs per component call.
// The service holds its lock for the whole scan, so this is how long
// clients wait at start-up and at resume.
//
// Beside it the rescan of the same chassis when nothing changed: one
// comparison of the tree with what the component reports, each stored item
// looked up by a linear search over the scan's addresses. Reported:
// its time (ms), "calls" (component calls per rescan) and "x_first_scan",
// its time over that of the first scan of the same chassis in the same run.
//
// Reported per scan: the time (ms), "calls_per_module" (component calls of
// the scan over its modules) and "x_bare_calls", the scan's time over that
// of the bare identity reads it cannot do without (GetCount, Enumerate, and
// GetObject with GetIdentity for every unit and module), made straight to
// the same component in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/fresh_root.h"
#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/tests/stand_in_loader.h"

namespace {

constexpr int kLinks = 4;
constexpr int kUnitsPerLink = 25;
constexpr int kModulesPerUnit = 10;

std::string LargeChassis() {
    std::string entries = R"(<entry address="0.0.0.15" id="0x4001"/>)";
    for (int link = 0; link < kLinks; ++link) {
        for (int unit = 1; unit <= kUnitsPerLink; ++unit) {
            const std::string at = "0." + std::to_string(link) + "." + std::to_string(unit) + ".";
            entries += "<entry address=\"" + at + "15\" id=\"0x4000\"/><entry address=\"" + at + "14\"/>";
            for (int slot = 0; slot < kModulesPerUnit; ++slot) {
                entries += "<entry address=\"" + at + std::to_string(slot) + "\" id=\"0x2001\" serial=\"M\"/>";
            }
        }
    }
    return entries;
}

// A machine root of its own with the stand-in registered and created.
class Bench {
public:
    explicit Bench(bool large) {
        if (!root_.ok()) return;
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(stand_in::RegisterStandIn(QUOR_DORVIK))) return;
        if (large) {
            ok_ = SUCCEEDED(stand_in::LoadChassis(root_.path() / "chassis.xml", LargeChassis(), platform, simulation));
        } else {
            ok_ = SUCCEEDED(CoCreateInstance(Dorvik::CLSID_Dorvik, nullptr, CLSCTX_INPROC_SERVER,
                                             Dorvik::IDorvikPlatform::iid, reinterpret_cast<void**>(&platform)));
            simulation = CComQIPtr<Dorvik::IDorvikSimulation>(platform.p);
            ok_ = ok_ && simulation;
        }
    }
    ~Bench() {
        simulation = nullptr;
        platform = nullptr;
        CoUninitialize();
    }
    bool ok() const { return ok_; }

    // The reads a scan cannot do without, straight to the component.
    void BareCalls() {
        ULONG count = 0;
        platform->GetCount(&count);
        std::vector<Dorvik::ScanAddress> addresses(count);
        std::vector<Dorvik::ScanRecord> records(count);
        platform->Enumerate(addresses.data(), records.data(), &count);
        for (ULONG i = 0; i < count; ++i) {
            const auto& a = addresses[i];
            if (a.slot == 14 || (a.slot == 15 && a.link == 0 && a.unit == 0)) continue;
            CComPtr<Dorvik::IDorvikModule> object;
            platform->GetObject(Dorvik::address_value(a), &object);
            CComQIPtr<Dorvik::IDorvikIdentity> identity(object.p);
            Dorvik::IdentityRecord record{};
            if (identity) identity->GetIdentity(&record);
        }
    }

    CComPtr<Dorvik::IDorvikPlatform> platform;
    CComPtr<Dorvik::IDorvikSimulation> simulation;

private:
    quor::bench::FreshRoot root_;
    bool ok_ = false;
};

double SecondsOf(auto&& action, int times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

// The stand-in at the arguments' latency and a model that scanned it once
// (warm); false, the benchmark skipped, when the stand-in is missing.
bool Ready(benchmark::State& state, Bench& bench, CHaSystem& system) {
    if (!bench.ok()) {
        state.SkipWithError("the transport stand-in could not be created");
        return false;
    }
    bench.simulation->SetLatency(LONG(state.range(1)));
    system.SetHardwareObject(bench.platform);
    system.BuildInfoList();
    return true;
}

void BM_FirstScan(benchmark::State& state) {
    Bench bench(state.range(0) == 1);
    CHaSystem system;
    if (!Ready(state, bench, system)) return;
    const double bare = SecondsOf([&] { bench.BareCalls(); }, 3);

    LONG calls = 0;
    double scanned = 0;
    for (auto _ : state) {
        bench.simulation->ClearLog();
        const auto start = std::chrono::steady_clock::now();
        system.BuildInfoList();
        scanned += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        LONG made = 0;
        bench.simulation->GetCallCount(&made);
        calls += made;
    }
    const double modules = system.GetModuleCount();
    state.counters["modules"] = modules;
    state.counters["calls_per_module"] = double(calls) / double(state.iterations()) / modules;
    state.counters["x_bare_calls"] = scanned / double(state.iterations()) / bare;
}

void BM_Rescan(benchmark::State& state) {
    Bench bench(state.range(0) == 1);
    CHaSystem system;
    if (!Ready(state, bench, system)) return;
    const double first_scan = SecondsOf([&] { system.BuildInfoList(); }, 3);

    LONG calls = 0;
    double rescanned = 0;
    size_t listed = 0;
    for (auto _ : state) {
        std::vector<ULONG> lists[6];
        bench.simulation->ClearLog();
        const auto start = std::chrono::steady_clock::now();
        system.ValidateModuleList(lists[0], lists[1], lists[2], lists[3], lists[4], lists[5]);
        rescanned += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        LONG made = 0;
        bench.simulation->GetCallCount(&made);
        calls += made;
        for (const auto& list : lists) listed += list.size();
    }
    if (listed != 0) state.SkipWithError("the rescan found changes in an unchanged chassis");
    state.counters["modules"] = double(system.GetModuleCount());
    state.counters["calls"] = double(calls) / double(state.iterations());
    state.counters["x_first_scan"] = rescanned / double(state.iterations()) / first_scan;
}

// Arguments: chassis (1: 1000 modules, 0: demonstration), latency in µs.
BENCHMARK(BM_FirstScan)
    ->ArgNames({"large", "latency_us"})
    ->Args({1, 0})
    ->Args({1, 50})
    ->Args({0, 0})
    ->Args({0, 50})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

BENCHMARK(BM_Rescan)
    ->ArgNames({"large", "latency_us"})
    ->Args({1, 0})
    ->Args({1, 50})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
