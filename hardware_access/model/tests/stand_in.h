#pragma once
// The transport stand-in as the model's tests meet it: registered in the
// test's fresh machine root and created by activation over a chassis file
// of the test's own, so that it loads into the test's process.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "outside/dorvik/dorvik_control.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"
#include "platform/win/library.h"
#include "platform/win/tests/temp_root.h"

namespace stand_in {

inline constexpr ULONG Addr(BYTE card, BYTE link, BYTE unit, BYTE slot) {
    return Dorvik::address_value({card, link, unit, slot});
}

// Registers the stand-in's library (QUOR_DORVIK) in the current machine root.
inline HRESULT RegisterStandIn() {
    HMODULE library = LoadLibraryA(QUOR_DORVIK);
    if (!library) return E_FAIL;
    using Register = HRESULT (*)();
    const auto entry = reinterpret_cast<Register>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DllRegisterServer")));
    const HRESULT hr = entry ? entry() : E_FAIL;
    FreeLibrary(library);
    return hr;
}

// A chassis file of `entries` (the <entry> elements of <hardware>) at
// `path`, named as the stand-in's chassis; then the stand-in over it.
inline HRESULT LoadChassis(const std::filesystem::path& path, const std::string& entries,
                           CComPtr<Dorvik::IDorvikPlatform>& platform, CComPtr<Dorvik::IDorvikSimulation>& simulation) {
    std::ofstream(path, std::ios::binary) << "<chassis><hardware>" << entries << "</hardware></chassis>";
    if (Dorvik::use_chassis_file(path.string()) != ERROR_SUCCESS) return E_FAIL;
    const HRESULT made = CoCreateInstance(Dorvik::CLSID_Dorvik, nullptr, CLSCTX_INPROC_SERVER,
                                          Dorvik::IDorvikPlatform::iid, reinterpret_cast<void**>(&platform));
    if (FAILED(made)) return made;
    simulation = CComQIPtr<Dorvik::IDorvikSimulation>(platform.p);
    return simulation ? S_OK : E_NOINTERFACE;
}

class StandInTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(RegisterStandIn(), S_OK);
    }
    void TearDown() override {
        simulation_ = nullptr;
        platform_ = nullptr;
        CoFreeUnusedLibraries();
        CoUninitialize();
        TempRootTest::TearDown();
    }
    void Load(const std::string& entries) {
        ASSERT_EQ(LoadChassis(root_ / "chassis.xml", entries, platform_, simulation_), S_OK);
        simulation_->ClearLog();
    }
    std::vector<std::string> CallLog() { return Dorvik::simulation_log(simulation_); }
    std::vector<std::string> TakeLog() {
        auto lines = CallLog();
        simulation_->ClearLog();
        return lines;
    }
    void Fail(const char16_t* operation, ULONG address, HRESULT code) {
        ASSERT_EQ(simulation_->FailOperation(CComBSTR(operation), address, code, nullptr, -1), S_OK);
    }
    void Plug(const std::string& entry) { ASSERT_EQ(simulation_->Plug(CComBSTR(entry.c_str())), S_OK); }

    CComPtr<Dorvik::IDorvikPlatform> platform_;
    CComPtr<Dorvik::IDorvikSimulation> simulation_;
};

}  // namespace stand_in
