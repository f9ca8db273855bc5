// Power held by a client process of the service on the portable chassis:
// what it still holds when it ends, killed, is given back, its module
// energy account closed.
#include <gtest/gtest.h>

#include <algorithm>

#include "hardware_access/service/ostran_energy.h"
#include "hardware_access/service/tests/ostran_programs.h"
#include "outside/dorvik/dorvik_control.h"
#include "outside/power_manager/power_manager_control.h"
#include "platform/com/tests/eventually.h"

using namespace ostran_testing;
using Lines = std::vector<std::string>;

namespace {

using quor::com::testing::eventually;

class OstranEnergy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(RunToEnd(QUOR_REGSVR, {QUOR_POWER_MNG}).status, 0);
        ASSERT_EQ(Dorvik::use_chassis_file(std::string(QUOR_DATA_DIR) + "/PortableChassis.xml"), ERROR_SUCCESS);
    }
    void TearDown() override {
        power_ = nullptr;
        keldrin_ = nullptr;
        EXPECT_TRUE(StopService());
        CoUninitialize();
    }
    // The book's lines of one kind, for module identifier 0x1234 or any account.
    Lines Held() {
        Lines kept;
        for (const auto& line : PowerMng::book_lines(power_))
            if (line.rfind("module 4660 ", 0) == 0 || line.rfind("vpower 4660 ", 0) == 0 ||
                line.rfind("account ", 0) == 0)
                kept.push_back(line);
        return kept;
    }

    MachineRoot root_;
    CComPtr<IKeldrin4> keldrin_;
    CComPtr<PowerMng::IPowerMngSimulation> power_;
};

TEST_F(OstranEnergy, WhatAKilledClientProcessHeldIsGivenBackAndItsAccountClosed) {
    ASSERT_EQ(RegisterService(), S_OK);
    ASSERT_EQ(CreateKeldrin(&keldrin_), S_OK);
    CindralLib::EPlatformType type = CindralLib::PcPlatform;
    ASSERT_EQ(keldrin_->PlatformType(&type), S_OK);
    ASSERT_EQ(type, CindralLib::Vkt70);
    ASSERT_EQ(PowerMng::get_simulation(&power_), S_OK);
    // The older modules of data/ModuleMinPower.xml are booked.
    const Lines book = PowerMng::book_lines(power_);
    EXPECT_NE(std::find(book.begin(), book.end(), "module 8705 800 1200 300 40"), book.end());

    Program holder(QUOR_ENERGY_CLIENT, {});
    const auto said = holder.ReadLine();
    ASSERT_EQ(said.value_or("(nothing)"), "Held");
    Lines held = Held();
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (Lines{"account 1 0.0.1.3 1 0 10 20 0 0", "module 4660 100 200 30 4", "vpower 4660 2500"}));
    // Another client may not give it back.
    CComQIPtr<IReserveEnergy> energy(keldrin_);
    ASSERT_TRUE(energy);
    EXPECT_EQ(energy->ReleasePower(0x1234, 100, 200, 30, 4), E_ACCESSDENIED);
    holder.Kill();
    EXPECT_TRUE(eventually([&] { return Held().empty(); })) << ::testing::PrintToString(Held());
    const Lines after = PowerMng::book_lines(power_);
    EXPECT_NE(std::find(after.begin(), after.end(), "module 8705 800 1200 300 40"), after.end());
}

}  // namespace
