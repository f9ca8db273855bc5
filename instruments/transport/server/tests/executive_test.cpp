// The transport instrument as ./run.sh serves it: the executive installed
// from its modules with Pirrow registered, on the demonstration chassis,
// whose transport entry the executive binds and the moniker initialises in
// demonstration mode; program messages through the executive's SCPI access.
// The self-test and the reset, which the instrument does not implement,
// report failure while it runs.
#include <gtest/gtest.h>

#include "ErrorHandling/Common/tests/log_viewer.h"
#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/win/tests/temp_root.h"
#include "remote/executive/tests/executive_installation.h"
#include "remote/executive/tests/program_bytes.h"

namespace {

namespace vesk = quor::outside::vesk;

class ThroughTheExecutive : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(quor::remote::testing::InstallExecutive(), S_OK);
        ASSERT_EQ(quor::remote::testing::RegisterModule(QUOR_PIRROW_MODULE), S_OK);
        vesk::Chassis demo;
        ASSERT_EQ(vesk::LoadChassis(vesk::DemoChassisPath(), &demo), S_OK);
        vesk::SetChassis(demo);
        ASSERT_EQ(vesk::RegisterPlatformClasses(), S_OK);
        ASSERT_EQ(vesk::CreatePlatform(&platform_), S_OK);
        ASSERT_EQ(main_.CoCreateInstance(MorvaneLib::CLSID_KvMain, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        ASSERT_EQ(main_->InitializeSubsystem(platform_), S_OK);
        access_ = main_;
        ASSERT_TRUE(access_);
    }
    void TearDown() override {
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

TEST_F(ThroughTheExecutive, StandardCommandsReachTheDemonstrationInstrument) {
    struct Exchange {
        const char* message;
        const char* answer;
    };
    const Exchange exchanges[] = {
        {"STAT1:QUES:PTR?\n", "-1"},
        {"STAT1:QUES:ENAB 4660;:STAT1:QUES:ENAB?\n", "4660"},
        {"STAT1:PRES;:STAT1:QUES:ENAB?\n", "0"},
        {"SYST1:IDEN?\n", "Quor Engineering Inc.,,,"},
        {"SYST1:OPT?\n", "NO OPTIONS"},
        {"SYST:ERR?\n", "0,\"No error\""},
        {"*TST?\n", "1"},
    };
    for (const Exchange& exchange : exchanges)
        EXPECT_EQ(quor::remote::testing::Ask(access_, exchange.message), exchange.answer) << exchange.message;
    // The instrument's reset is not implemented: *RST reports it.
    quor::remote::testing::SafeArrayHolder reset(quor::remote::testing::ProgramBytes("*RST\n"));
    EXPECT_EQ(access_->WriteBinary(reset.array), S_OK);
    const std::string error = quor::remote::testing::Ask(access_, "SYST:ERR?\n");
    EXPECT_EQ(error.rfind("-300,\"Device-specific error;Not implemented (compo:QUOR.PIRROW.COMPIRROW.1);", 0), 0u)
        << error;
    EXPECT_EQ(vesk::BoundDisplayNames(),
              std::vector<std::u16string>{u"QUOR.instrument:addr(0.0.1.0!QUOR.Pirrow.ComPirrow):"});
}

}  // namespace
