#pragma once
// The transport stand-in for the platform transport's tests: registered in a
// fresh machine root over a chassis with the transport module at 0.0.1.0,
// and a clock that records the waits asked of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hardware_access/model/tests/stand_in_loader.h"
#include "platform/win/model_clock.h"
#include "platform/win/tests/temp_root.h"

namespace dorvik_testing {

inline constexpr ULONG kModule = stand_in::Addr(0, 0, 1, 0);

// Each sleep passes at once and moves the clock on.
class StepClock : public CModelClock {
public:
    void Sleep(DWORD milliseconds) override {
        slept.push_back(milliseconds);
        now_ += milliseconds;
    }
    unsigned long long Now() const override { return now_; }
    std::vector<DWORD> slept;

private:
    unsigned long long now_ = 0;
};

// The stand-in registered in a fresh machine root; LoadChassis serves a chassis of entries.
class StandInTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(stand_in::RegisterStandIn(QUOR_DORVIK), S_OK);
    }
    void TearDown() override {
        simulation = nullptr;
        platform = nullptr;
        CoFreeUnusedLibraries();
        CoUninitialize();
        TempRootTest::TearDown();
    }
    void LoadChassis(const std::string& entries) {
        ASSERT_EQ(stand_in::LoadChassis(root_ / "chassis.xml", entries, platform, simulation), S_OK);
    }

    CComPtr<Dorvik::IDorvikPlatform> platform;
    CComPtr<Dorvik::IDorvikSimulation> simulation;
};

class DorvikTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        LoadChassis("<entry address=\"0.0.1.15\" id=\"0x4000\" version=\"1\" serial=\"U\"/>"
                    "<entry address=\"0.0.1.0\" id=\"0x2101\" version=\"3\" serial=\"TRS-0001\"/>");
        simulation->ClearLog();
    }
    // The log's lines of `operation`s ("" for all), then the log is cleared.
    std::vector<std::string> Take(const std::string& operation = "") {
        std::vector<std::string> lines = Dorvik::simulation_log(simulation);
        std::erase_if(lines, [&](const std::string& line) { return !line.starts_with(operation); });
        simulation->ClearLog();
        return lines;
    }
    CComPtr<Dorvik::IDorvikRegisters> Registers() {
        CComPtr<Dorvik::IDorvikModule> module;
        platform->GetObject(kModule, &module);
        CComPtr<Dorvik::IDorvikRegisters> registers;
        if (module) module.QueryInterface(&registers);
        return registers;
    }
    // A record whose byte i is i.
    static std::string CountingRecord() {
        std::string hex;
        for (int i = 0; i < 128; ++i) hex += (i ? " " : "") + std::string(1, "0123456789ABCDEF"[i >> 4]) +
                                             "0123456789ABCDEF"[i & 15];
        return hex;
    }
};

}  // namespace dorvik_testing
