#pragma once
// The transport stand-in as the model's tests meet it: registered in the
// test's fresh machine root and created by activation over a chassis file
// of the test's own, so that it loads into the test's process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hardware_access/model/tests/stand_in_loader.h"
#include "platform/win/registry.h"
#include "platform/win/tests/temp_root.h"

namespace stand_in {

// Where the portable platform's power budget file is named.
inline constexpr char kSettingsKey[] = "SOFTWARE\\QUOR\\Hardware Access\\1.0";

class StandInTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(RegisterStandIn(QUOR_DORVIK), S_OK);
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
    static void SetConfigPath(const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "ConfigPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 DWORD(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void WriteBudget(const std::string& text, const char* folder = "Hardware") {
        const auto dir = root_ / "C" / "Quor" / folder;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "ModuleMinPower.xml") << text;
    }

    CComPtr<Dorvik::IDorvikPlatform> platform_;
    CComPtr<Dorvik::IDorvikSimulation> simulation_;
};

}  // namespace stand_in
