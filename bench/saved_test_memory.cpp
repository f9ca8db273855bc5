// The memory a hostile saved test costs before it is refused: the peak
// resident memory of a restore of a file into the demo instrument's test
// (`TmSavedTest::RestoreFile`) and of the check that the power restoration
// makes of its text before its own restore (`TmSavedTest::CheckDepth`).
// Nested/<n>: n unclosed <a> after the version (3 bytes each); Siblings/<n>:
// n empty <a/> inside <Pirrow> (4 bytes each), also as many as a saved test
// may hold, which goes on to the parse. Counters: "peak_MB", the rise
// of the process's peak over its resident memory before the restore;
// "bytes_MB", the same rise for reading the file's bytes alone, which any
// restore must hold ("x_bytes": the restore's rise over it); "refused": 1
// when the restore refused the file.
// The peak is the kernel's high-water mark (VmHWM), reset before each
// measure through /proc/self/clear_refs; memory the allocator kept from an
// earlier measure is handed back first (malloc_trim), so that each rise is
// the measure's own.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "bench/fresh_root.h"
#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/velm_wrapper_stub.h"
#include "instruments/transport/server/host/application_zq90_host.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"
#include "instruments/transport/test_model/sub_app_test_manager.h"
#include "instruments/transport/test_model/tm_saved_test.h"
#include "instruments/transport/test_model/tm_test.h"
#include "platform/com/activation.h"
#include "platform/win/machine_root.h"
#include "platform/xml/file_io.h"

namespace {

constexpr char kFile[] = "C:\\Quor\\Config\\InstrumentPersistencyBoot_C0_L0_U1_S0.cfg";
constexpr char kHead[] = "<Pirrow><Version>2.0.0</Version>";

std::string Nested(std::size_t count) {
    std::string text = kHead;
    for (std::size_t n = 0; n < count; ++n) text += "<a>";
    return text;
}

std::string Siblings(std::size_t count) {
    std::string text = kHead;
    for (std::size_t n = 0; n < count; ++n) text += "<a/>";
    return text + "</Pirrow>";
}

// A line of /proc/self/status, in kB.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// How far `work` raises the peak over the resident memory before it, in MB.
double PeakRiseMb(const std::function<void()>& work) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS:");
    work();
    return static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
}

// The demo instrument's test, stopped, in state 0 where a restore is taken.
class DemoTest {
public:
    DemoTest() {
        host_.SetVelmWrapper(&client_);
        host_.SetDemoMode(true);
        host_.Initialize();
        ApfSubAppFactory& factory = *host_.GetSubAppFactory();
        auto* manager = dynamic_cast<SubAppTestManager*>(factory.Find(ApfIdentifier("TestManager", 0xFF, 0)));
        test_ = manager ? dynamic_cast<TmTest*>(manager->GetTestNodeComposite()) : nullptr;
        handler_ = dynamic_cast<TestCaseHandlerHost*>(factory.Find(ApfIdentifier("TestCaseHandler", 0xFF, 0)));
    }
    ~DemoTest() { host_.Shutdown(); }
    TmTest* Test() { return test_ && handler_ ? test_ : nullptr; }
    // Back to state 0 after a restore; false when it does not come within 10 s.
    bool Clear() {
        {
            DbAccessKey key(host_.GetDbManager());
            test_->SetMountState(1);
        }
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (handler_->GetTestState()->GetTestState() != 0)
            if (std::chrono::steady_clock::now() > bound) return false;
            else std::this_thread::yield();
        return true;
    }

private:
    VelmWrapperStub client_;
    ApplicationZq90Host host_;
    TmTest* test_ = nullptr;
    TestCaseHandlerHost* handler_ = nullptr;
};

// The restore of `text` from the file, or the power restoration's check of it.
void BM_Hostile(benchmark::State& state, std::string (*make)(std::size_t), bool from_file) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        DemoTest demo;
        const std::string text = make(static_cast<std::size_t>(state.range(0)));
        std::filesystem::create_directories(quor::win::map_path(kFile)->parent_path());
        if (!demo.Test() || !quor::xml::write_file(kFile, text).ok()) state.SkipWithError("no demo test");
        for (auto _ : state) {
            bool refused = false;
            const double peak = PeakRiseMb([&] {
                try {
                    if (from_file) TmSavedTest(*demo.Test()).RestoreFile(kFile);
                    else TmSavedTest::CheckDepth(text);
                } catch (const ExceptionBase&) {
                    refused = true;
                }
            });
            const double bytes = PeakRiseMb([] {
                std::string read;
                benchmark::DoNotOptimize(quor::xml::read_file(kFile, read, TmSavedTest::kMaxBytes).ok());
            });
            if (!refused && from_file && !demo.Clear()) state.SkipWithError("the test did not come back to state 0");
            state.counters["peak_MB"] = peak;
            state.counters["bytes_MB"] = bytes;
            state.counters["x_bytes"] = bytes > 0 ? peak / bytes : 0;
            state.counters["refused"] = refused;
            state.counters["file_MB"] = static_cast<double>(text.size()) / (1 << 20);
        }
    }
    CoUninitialize();
}

const bool registered = [] {
    for (const bool from_file : {true, false}) {
        const std::string way = from_file ? "RestoreFile/" : "CheckDepth/";
        benchmark::RegisterBenchmark((way + "Nested").c_str(), BM_Hostile, Nested, from_file)
            ->Arg(1'200'000)
            ->Iterations(1);
        // As many elements as a saved test may hold, and far more.
        benchmark::RegisterBenchmark((way + "Siblings").c_str(), BM_Hostile, Siblings, from_file)
            ->Arg(TmSavedTest::kMaxElements - 2)
            ->Arg(1'200'000)
            ->Iterations(1);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
