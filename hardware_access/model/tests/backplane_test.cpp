// The backplane of the portable chassis, over a chassis of the test's own:
// recognised by the last entry of the address list, powered through
// register 0 of 1.0.1.14, and settled on a clock the test advances.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/tests/fake_chassis.h"

using namespace CindralLib;
using fake::raised;

namespace {

using namespace std::chrono_literals;

// Both entries have slot 15 on card 1. Unit 0 makes the first the card itself, 0x0F000001; unit 1
// makes the second the backplane unit, 0x0F010001.
constexpr ULONG kOtherEntry = AddressValue(1, 0, 0, 15);
constexpr ULONG kBackplaneEntry = AddressValue(1, 0, 1, 15);

class BackplaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        chassis_.at(1, 0, 1, 14);  // the backplane unit's controller
        system_.SetHardwareObject(chassis_.platform());
        system_.SetPlatformType(Vkt70);
        system_.SetClock(&clock_);
    }
    BYTE power_register() { return chassis_.at(1, 0, 1, 14).registers[0]; }
    bool wrote_power() {
        for (const auto& line : chassis_.take()) {
            // Searching backwards from position 0 is a prefix test, so a power write counts
            // whatever value it carried.
            if (line.rfind("WriteRegister 1.0.1.14", 0) == 0) return true;
        }
        return false;
    }
    // Powers on through the settling wait.
    void power_on() {
        chassis_.listed = {kOtherEntry, kBackplaneEntry};
        // The call blocks on the manual clock, so it needs a thread of its own. Advancing before
        // the sleeper has filed its deadline would be lost: the deadline would then be counted
        // from the later time and never be reached.
        auto done = std::async(std::launch::async, [&] { system_.PowerOnBackplane(); });
        ASSERT_TRUE(clock_.WaitForSleepers(1));
        clock_.Advance(500);
        ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
        done.get();
    }

    fake::Chassis chassis_;
    CManualClock clock_;
    CHaSystem system_;
};

TEST_F(BackplaneTest, TheLastEntryNamesTheBackplaneWhichIsPoweredAfterItsWait) {
    chassis_.listed = {kOtherEntry, kBackplaneEntry};
    auto done = std::async(std::launch::async, [&] { system_.PowerOnBackplane(); });
    ASSERT_TRUE(clock_.WaitForSleepers(1));
    // The register is written before the wait and the backplane counts as powered only after it,
    // so for 500 ms the two disagree.
    EXPECT_EQ(power_register(), 3);
    EXPECT_TRUE(system_.SupportsBackplanePower());
    EXPECT_FALSE(system_.IsBackplanePowered());
    clock_.Advance(499);
    // The deadline is 500, so at 499 the sleeper must stay blocked. The 50 ms are real time,
    // giving a call that wakes too early the chance to show itself.
    EXPECT_NE(done.wait_for(50ms), std::future_status::ready);
    clock_.Advance(1);
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    done.get();
    EXPECT_TRUE(system_.SupportsBackplanePower());
    EXPECT_TRUE(system_.IsBackplanePowered());
}

TEST_F(BackplaneTest, ListsThatDoNotEndWithTheBackplaneChangeNothing) {
    // The backplane in first place, the backplane alone and an empty list: being last is not
    // enough when no other entry precedes it.
    const std::vector<std::vector<ULONG>> lists = {{kBackplaneEntry, kOtherEntry}, {kBackplaneEntry}, {}};
    for (const auto& list : lists) {
        chassis_.listed = list;
        system_.PowerOnBackplane();  // no wait: the clock is never advanced
        EXPECT_FALSE(wrote_power());
        EXPECT_FALSE(system_.SupportsBackplanePower());
        EXPECT_FALSE(system_.IsBackplanePowered());
    }
}

TEST_F(BackplaneTest, UpdatingSwitchesOnlyWhatNeedsSwitchingAndOnlyOnThePortableChassis) {
    power_on();
    chassis_.take();
    // The backplane is already on, so asking for on again must not reach the register.
    system_.UpdateBackplanePower(true);
    EXPECT_FALSE(wrote_power());

    // On another platform even a real change, from on to off, is ignored and the remembered state
    // stays on.
    system_.SetPlatformType(Yvs81p);
    system_.UpdateBackplanePower(false);
    EXPECT_FALSE(wrote_power());
    EXPECT_TRUE(system_.IsBackplanePowered());

    system_.SetPlatformType(Vkt70);
    system_.UpdateBackplanePower(false);
    EXPECT_EQ(power_register(), 0);
    EXPECT_TRUE(system_.SupportsBackplanePower());
    EXPECT_FALSE(system_.IsBackplanePowered());
    chassis_.take();
    system_.UpdateBackplanePower(false);
    EXPECT_FALSE(wrote_power());
}

TEST_F(BackplaneTest, AFailedWriteRaisesAndLeavesTheBackplaneRecognisedButUnpowered) {
    chassis_.listed = {kOtherEntry, kBackplaneEntry};
    chassis_.fail("WriteRegister 1.0.1.14", E_ACCESSDENIED);
    EXPECT_EQ(raised([&] { system_.PowerOnBackplane(); }), E_ACCESSDENIED);
    // Recognition is recorded before the register write and survives its failure, while the
    // powered state needs the write to succeed.
    EXPECT_TRUE(system_.SupportsBackplanePower());
    EXPECT_FALSE(system_.IsBackplanePowered());

    chassis_.fail("EnumerateAddresses", E_FAIL);
    // A new object is needed because system_ has already recognised the backplane. It gets no
    // clock, since the listing fails before there is anything to wait for.
    CHaSystem fresh;
    fresh.SetHardwareObject(chassis_.platform());
    EXPECT_EQ(raised([&] { fresh.PowerOnBackplane(); }), E_FAIL);
    EXPECT_FALSE(fresh.SupportsBackplanePower());
    EXPECT_EQ(raised([] { CHaSystem().PowerOnBackplane(); }), E_POINTER);
}

}  // namespace
