// What the model does with the units' displays and the platform's lights,
// over a chassis of the test's own: numbering, logical indexes, flashing,
// watch passes, lights and forwarded triggers.
#include <gtest/gtest.h>

#include <algorithm>

#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/tests/fake_chassis.h"
#include "hardware_access/service/return_to_local_button_interrupt.h"

using namespace CindralLib;
using fake::Log;
using fake::raised;

namespace {

class PanelTest : public ::testing::Test {
protected:
    // Two cards of two rack units each; a module in slot 2 of card 1's first unit.
    void SetUp() override {
        // Has to come before InitializeUnits, which may arm buttons and then needs sinks.
        CHaUnit::SetButtonSinkMaker(&CReturnToLocalButtonInterrupt::Create);
        for (BYTE card = 0; card < 2; ++card) {
            chassis_.at(card, 0, 0, 15).scan.id = 0x4001;
            for (BYTE unit = 1; unit <= 2; ++unit) {
                chassis_.at(card, 0, unit, 15).identity = fake::Chassis::identity(0x4000, "U");
                chassis_.at(card, 0, unit, 14);
            }
        }
        chassis_.at(1, 0, 1, 2).identity = fake::Chassis::identity(0x2001, "M", {{0, 2}});
        system_.SetHardwareObject(chassis_.platform());
        system_.BuildInfoList();
        system_.InitializeUnits();
        // Drops the calls of the scan and the initialisation, so each test sees only what it
        // causes itself.
        chassis_.take();
    }
    std::vector<ULONG> display_numbers() {
        std::vector<ULONG> result;
        for (const ULONG h : units_) result.push_back(system_.GetUnit(h)->GetDisplayNumber());
        return result;
    }
    LONG index_of(ULONG module) {
        // Starts at a value that is no valid index, so an answer that was never written cannot
        // pass for one.
        LONG index = -1;
        system_.GetModuleLogicalIndex(module, &index);
        return index;
    }
    // Takes the whole log, not just the matching line; a second question after the same action
    // would find nothing.
    bool logged(const std::string& prefix) {
        const Log log = chassis_.take();
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    // Declared before the system and so destroyed after it: units that disarm their buttons on
    // destruction still find the chassis.
    fake::Chassis chassis_;
    CHaSystem system_;
    const std::vector<ULONG> units_{0x0000010F, 0x0000020F, 0x0100010F, 0x0100020F};
    static constexpr ULONG kModule = 0x01000102;
};

TEST_F(PanelTest, UnitsAreNumberedInTreeOrderAndIndexesFollowTheNumbers) {
    system_.NumberUnits();
    EXPECT_EQ(display_numbers(), (std::vector<ULONG>{1, 2, 3, 4}));
    // The index is the unit's display number times ten plus the slot: the third unit and slot 2
    // give 32.
    EXPECT_EQ(index_of(kModule), 32);
    // The number shows on the unit's display, through its controller.
    EXPECT_TRUE(logged("WriteRegister 1.0.1.14"));
}

TEST_F(PanelTest, ThePortablePlatformNumbersNothingAndSwitchesNoLights) {
    for (const EPlatformType type : {Vkt20, Vkt50, Vkt70, Yv30}) {
        system_.SetPlatformType(type);
        system_.NumberUnits();
        // The numbers stay the unit bytes of the handles, which repeat on the second card, so the
        // module's index is 1 times 10 plus 2.
        EXPECT_EQ(display_numbers(), (std::vector<ULONG>{1, 2, 1, 2}));
        EXPECT_EQ(index_of(kModule), 12);
        system_.TurnLights(true);
        EXPECT_TRUE(chassis_.take().empty());
        EXPECT_FALSE(system_.LightsAreOn());
    }
}

TEST_F(PanelTest, LightsFollowTheComponentAndAFailureKeepsTheFlag) {
    system_.TurnLights(true);
    EXPECT_EQ(chassis_.take(), (Log{"LightsOn"}));
    EXPECT_TRUE(system_.LightsAreOn());
    chassis_.fail("LightsOff", E_FAIL);
    EXPECT_EQ(raised([&] { system_.TurnLights(false); }), E_FAIL);
    // The flag changes only after the component has succeeded, so the failed switch-off still
    // reads as on.
    EXPECT_TRUE(system_.LightsAreOn());
    CHaSystem without_hardware;
    without_hardware.TurnLights(true);
    EXPECT_FALSE(without_hardware.LightsAreOn());
}

TEST_F(PanelTest, FlashingStepsOnlyTheArmedUnitAndWatchingVisitsEveryCard) {
    system_.FlashUnit(0x0100020F);
    // Drops anything the request itself logged; what follows comes from the flash step alone.
    chassis_.take();
    system_.Flash();
    const Log flashed = chassis_.take();
    // Without this check an empty log would pass the loop below unnoticed.
    ASSERT_FALSE(flashed.empty());
    for (const auto& line : flashed) EXPECT_NE(line.find(" 1.0.2.14"), std::string::npos) << line;

    system_.Watch();
    EXPECT_EQ(chassis_.take(), (Log{"WriteRegister 0.0.0.15 14 01", "WriteRegister 1.0.0.15 14 01"}));
}

TEST_F(PanelTest, BadHandlesAndNumbersAreRefusedAndTriggersReachTheUnit) {
    EXPECT_EQ(raised([&] { system_.FlashUnit(0x0000030F); }), E_HANDLE);
    // Unit 1 exists, but slot 0 makes this no handle of a unit.
    EXPECT_EQ(raised([&] { system_.SetUnitDisplayNumber(0x00000100, 5); }), E_HANDLE);
    EXPECT_EQ(raised([&] { system_.SetUnitDisplayNumber(0x0000010F, 1000); }), E_INVALIDARG);
    EXPECT_EQ(raised([&] { system_.SetUnitDisplayNumber(0x0000010F, -1); }), E_INVALIDARG);
    system_.SetUnitDisplayNumber(0x0000010F, 999);
    // 999 is the highest number accepted, and with slot 2 it gives 999 times 10 plus 2.
    EXPECT_EQ(index_of(0x00000102), 9992);
    EXPECT_EQ(raised([&] { system_.ConfigureTrigger(0x0000010F, true, false); }), E_NOTIMPL);
    EXPECT_EQ(raised([&] { system_.SelectSyncMode(0x0000010F, SYNC_USE_EXTERNAL); }), E_NOTIMPL);

    // Cleared first, so the 01 below can only come from the trigger.
    chassis_.at(0, 0, 1, 15).registers[13] = 0;
    system_.SendTrigger(0x0000010F, 7, 0);
    EXPECT_EQ(chassis_.at(0, 0, 1, 15).registers[13], 0x01);
}

TEST_F(PanelTest, TheVirtualUnitIsNumberedLikeAnyOther) {
    system_.AddVirtualUnit();
    system_.AddVirtualModule(0x2001, 1);
    // The virtual unit starts with number 500, so its slot 1 has index 5001. After numbering it
    // follows the four real units as 5, and the index becomes 51.
    EXPECT_EQ(index_of(0xFFFF0001), 5001);
    system_.NumberUnits();
    EXPECT_EQ(index_of(0xFFFF0001), 51);
}

}  // namespace
