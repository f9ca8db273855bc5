#pragma once
// The executive on the demonstration chassis, as ./run.sh serves it, for
// the tests of the instruments it reaches: installed in the test's machine
// root with the given server modules registered, only the chassis entries
// of the given logical numbers enabled (the others' servers are not part
// of the test), bound by the executive's start-up; program messages go
// through its SCPI access.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "ErrorHandling/Common/tests/log_viewer.h"
#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/win/tests/temp_root.h"
#include "remote/executive/tests/executive_installation.h"
#include "remote/executive/tests/program_bytes.h"

namespace quor::remote::testing {

class DemoExecutiveTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void StartExecutive(std::initializer_list<const char*> modules, std::initializer_list<LONG> enabled) {
        namespace vesk = quor::outside::vesk;
        ASSERT_EQ(InstallExecutive(), S_OK);
        for (const char* module : modules) ASSERT_EQ(RegisterModule(module), S_OK) << module;
        vesk::Chassis demo;
        ASSERT_EQ(vesk::LoadChassis(vesk::DemoChassisPath(), &demo), S_OK);
        for (vesk::ChassisModule& module : demo.modules)
            if (module.instrument && std::find(enabled.begin(), enabled.end(), module.logical_number) == enabled.end())
                module.instrument->enable = false;
        vesk::SetChassis(demo);
        ASSERT_EQ(vesk::RegisterPlatformClasses(), S_OK);
        ASSERT_EQ(vesk::CreatePlatform(&platform_), S_OK);
        ASSERT_EQ(main_.CoCreateInstance(MorvaneLib::CLSID_KvMain, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        ASSERT_EQ(main_->InitializeSubsystem(platform_), S_OK);
        access_ = main_;
        ASSERT_TRUE(access_);
    }
    void TearDown() override {
        namespace vesk = quor::outside::vesk;
        access_.Release();
        if (main_) {
            EXPECT_EQ(main_->UninitializeSubsystem(), S_OK);
        }
        main_.Release();
        platform_.Release();
        vesk::RevokePlatformClasses();
        vesk::SetChassis({});
        CoUninitialize();
        QuorError::testing::CloseLogViewer();
        TempRootTest::TearDown();
    }

    CComPtr<IUnknown> platform_;
    CComPtr<MorvaneLib::IKvTelemand> main_;
    CComQIPtr<MorvaneLib::IGorsatt> access_;
};

}  // namespace quor::remote::testing
