// The platform's laser LED, counted over the lasers reported on and off,
// and the lock and remote LEDs walked over every unit.
#include <gtest/gtest.h>

#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/tests/laser_led_log.h"
#include "hardware_access/model/tests/stand_in.h"

using namespace CindralLib;

namespace {

// Three rack units with LEDs (the first unit of each card), each with its
// controller at slot 14, and a unit without (a second unit on card 0).
const char kRack[] = R"(
  <entry address="0.0.0.15" id="0x4001"/>
  <entry address="0.0.1.15" id="0x4000" options="1=1 4=10"/><entry address="0.0.1.14"/>
  <entry address="0.0.2.15" id="0x4000"/><entry address="0.0.2.14"/>
  <entry address="1.0.0.15" id="0x4001"/>
  <entry address="1.0.1.15" id="0x4000"/><entry address="1.0.1.14"/>
  <entry address="2.0.0.15" id="0x4001"/>
  <entry address="2.0.1.15" id="0x4000"/><entry address="2.0.1.14"/>)";
const ULONG kControllers[] = {stand_in::Addr(0, 0, 1, 14), stand_in::Addr(1, 0, 1, 14), stand_in::Addr(2, 0, 1, 14)};
const ULONG kWithoutLeds = stand_in::Addr(0, 0, 2, 14);
constexpr BYTE kLedRegister = 7;
constexpr BYTE kLockLed = 0x02;
constexpr BYTE kRemoteLed = 0x01;

class LedTest : public stand_in::StandInTest {
protected:
    void Connect(const char* entries) {
        // The portable platform's first scan reads the power budgets.
        SetConfigPath("C:\\Quor\\Hardware\\");
        WriteBudget("<Budget><Modules/></Budget>");
        Load(entries);
        system_.SetHardwareObject(platform_);
        system_.StartHardware();
        system_.BuildInfoList();
        ec_ = CComQIPtr<IEcDriverSimulation>(platform_.p);
        if (ec_) ec_->ClearBufferLog();
    }
    void TearDown() override {
        ec_ = nullptr;
        system_.SetHardwareObject(nullptr);
        StandInTest::TearDown();
    }
    // Lasers on (true) or off (false) in turn, each at its own module.
    void Report(std::initializer_list<bool> states) {
        SHORT slot = 1;
        for (const bool on : states) system_.ChangeLaserLedState(on, 0, 0, 1, slot++);
    }
    BYTE Leds(ULONG controller) {
        BYTE value = 0;
        EXPECT_EQ(simulation_->GetRegister(controller, kLedRegister, &value), S_OK);
        return value;
    }
    void SetLeds(ULONG controller, BYTE value) {
        ASSERT_EQ(simulation_->SetRegister(controller, kLedRegister, value), S_OK);
    }

    CHaSystem system_;
    CComPtr<IEcDriverSimulation> ec_;
};

TEST_F(LedTest, TheLaserLedIsLitWhileAnyLaserIsCountedOn) {
    Connect(laser_led::kPortableChassis);
    ASSERT_EQ(system_.GetPlatformType(), Vkt70);
    ASSERT_NE(ec_.p, nullptr);
    struct Step {
        bool on;
        SHORT slot;
        std::vector<int> sent;
        ULONG count;
    };
    // A and B on, A off: still lit; B off: dark; an off at 0 sends off again;
    // two ons of one module and one off stay lit.
    const Step steps[] = {{true, 1, {2}, 1},  {true, 2, {2}, 2},  {false, 1, {}, 1}, {false, 2, {0}, 0},
                          {false, 2, {0}, 0}, {true, 3, {2}, 1},  {true, 3, {2}, 2}, {false, 3, {}, 1}};
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        system_.ChangeLaserLedState(step.on, 0, 0, 1, step.slot);
        EXPECT_EQ(laser_led::Take(ec_), step.sent);
        EXPECT_EQ(system_.GetLaserUsageCount(), step.count);
    }
    LONG shown = -1;
    ASSERT_EQ(ec_->GetValue(CComBSTR(u"LAZG"), &shown), S_OK);
    EXPECT_EQ(shown, 2);
}

TEST_F(LedTest, AFailingControllerLeavesTheCountAsItWasSet) {
    Connect(laser_led::kPortableChassis);
    ASSERT_NE(ec_.p, nullptr);
    ASSERT_EQ(ec_->FailNext(31), S_OK);
    Report({true});
    EXPECT_EQ(system_.GetLaserUsageCount(), 1u);
    ASSERT_EQ(ec_->Remove(), S_OK);
    Report({true, false});
    EXPECT_EQ(system_.GetLaserUsageCount(), 1u);
}

TEST_F(LedTest, WithoutTheEmbeddedControllerNothingIsCounted) {
    Connect(kRack);
    ASSERT_FALSE(system_.HasEcDevice());
    Report({true, true, false});
    EXPECT_EQ(system_.GetLaserUsageCount(), 0u);
}

TEST_F(LedTest, TheLockAndRemoteLedsAreSetAndReadOverEveryUnit) {
    Connect(kRack);
    ASSERT_EQ(system_.GetUnitCount(), 4u);
    EXPECT_FALSE(system_.GetLockLed());
    system_.SetLockLed(true);
    for (const ULONG controller : kControllers) EXPECT_EQ(Leds(controller), kLockLed);
    EXPECT_EQ(Leds(kWithoutLeds), 0);
    EXPECT_TRUE(system_.GetLockLed());
    EXPECT_FALSE(system_.GetRemoteLed());

    // One lit unit among dark ones lights the answer, wherever it stands.
    system_.SetLockLed(false);
    for (const ULONG lit : kControllers) {
        SCOPED_TRACE(lit);
        for (const ULONG controller : kControllers) SetLeds(controller, controller == lit ? kRemoteLed : 0);
        SetLeds(kWithoutLeds, kLockLed);
        EXPECT_TRUE(system_.GetRemoteLed());
        EXPECT_FALSE(system_.GetLockLed());
    }
    system_.SetRemoteLed(false);
    EXPECT_FALSE(system_.GetRemoteLed());
}

TEST_F(LedTest, AUnitsFailureEndsTheWalkAndTheLaterUnitsKeepTheirState) {
    Connect(kRack);
    Fail(u"SetBits", kControllers[1], E_ACCESSDENIED);
    try {
        system_.SetLockLed(true);
        ADD_FAILURE() << "the failure is raised";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_ACCESSDENIED);
    }
    EXPECT_EQ(Leds(kControllers[0]), kLockLed);
    EXPECT_EQ(Leds(kControllers[2]), 0);
}

TEST_F(LedTest, ThePortablePlatformHasNoLockLed) {
    Connect(laser_led::kPortableChassis);
    system_.SetLockLed(true);
    system_.SetRemoteLed(true);
    EXPECT_FALSE(system_.GetLockLed());
    EXPECT_FALSE(system_.GetRemoteLed());
}

}  // namespace
