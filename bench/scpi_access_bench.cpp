// Round trip of "*IDN?" through the executive's SCPI access (IGorsatt) in
// the process: write the program message, read its response. The parser
// thread handles one message unit per pass and pauses 10 ms after each
// pass, so the figure is bounded near 100 round trips per second by design.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "ErrorHandling/Common/tests/log_viewer.h"
#include "outside/vesk/platform_stand_in.h"
#include "platform/com/activation.h"
#include "platform/com/safearray.h"
#include "remote/executive/telemand_interfaces.h"
#include "remote/executive/tests/executive_installation.h"

namespace {

using namespace MorvaneLib;

SAFEARRAY* Bytes(const char* text) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(std::strlen(text)));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::memcpy(data, text, std::strlen(text));
    SafeArrayUnaccessData(array);
    return array;
}

void BM_IdentificationRoundTrip(benchmark::State& state) {
    std::string root = (std::filesystem::temp_directory_path() / "quor-bench-XXXXXX").string();
    if (!::mkdtemp(root.data())) return state.SkipWithError("no machine root");
    ::setenv("QUOR_ROOT", root.c_str(), 1);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(quor::remote::testing::InstallExecutive())) return state.SkipWithError("set-up failed");
    quor::outside::vesk::SetChassis({.modules = {}, .units = {{0, u"B-1"}}, .option_enabled = false, .hardware = {}});
    CComPtr<IUnknown> platform;
    quor::outside::vesk::CreatePlatform(&platform);
    {
        CComPtr<IKvTelemand> main;
        if (FAILED(main.CoCreateInstance(CLSID_KvMain, nullptr, CLSCTX_INPROC_SERVER)) ||
            FAILED(main->InitializeSubsystem(platform)))
            return state.SkipWithError("the executive did not start");
        CComQIPtr<IGorsatt> access(main);
        SAFEARRAY* request = Bytes("*IDN?\n");
        for (auto _ : state) {
            SAFEARRAY* response = nullptr;
            if (FAILED(access->WriteBinary(request)) || FAILED(access->get_ReadBinary(&response))) {
                state.SkipWithError("a round trip failed");
                break;
            }
            SafeArrayDestroy(response);
        }
        SafeArrayDestroy(request);
        access.Release();
        main->UninitializeSubsystem();
    }
    platform.Release();
    CoUninitialize();
    QuorError::testing::CloseLogViewer();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_IdentificationRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
