// The unit's front panel: display, flashing, LEDs, the return-to-local
// button and the per-type initialisation.
#include <gtest/gtest.h>

#include <memory>

#include "hardware_access/model/ha_unit.h"
#include "hardware_access/model/tests/fake_chassis.h"
#include "hardware_access/service/return_to_local_button_interrupt.h"

using namespace CindralLib;
using fake::Log;
using fake::raised;

namespace {

// Gives each test a chassis with two objects for unit 1: the controller at slot 14, which carries
// display, LEDs and button, and the unit's own registers at slot 15. A test that uses another unit
// has to add its objects itself.
class FrontPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // The maker is shared by all units and must be in place before InitializeHardware arms a
        // button.
        CHaUnit::SetButtonSinkMaker(&CReturnToLocalButtonInterrupt::Create);
        chassis_.at(0, 0, 1, 14);
        chassis_.at(0, 0, 1, 15);
    }
    std::unique_ptr<CHaUnit> make_unit(EUnitType type, BYTE unit = 1) {
        auto made = std::make_unique<CHaUnit>(MakeHandle(0, 0, unit, 15));
        made->SetUnitType(type);
        made->SetHardware(chassis_.platform());
        return made;
    }
    // The even byte of the rightmost display position after each step.
    std::vector<BYTE> flash_until_idle(CHaUnit& unit) {
        std::vector<BYTE> shown;
        // The bound only stops a flash that would never end; the longest one expected here takes
        // 40 steps.
        for (int step = 0; step < 100; ++step) {
            // The log is emptied before the step, so an empty log after it means that Flash wrote
            // nothing and the unit is idle.
            chassis_.take();
            unit.Flash();
            if (chassis_.log.empty()) break;
            shown.push_back(chassis_.at(0, 0, 1, 14).registers[12]);
        }
        return shown;
    }
    fake::Chassis chassis_;
};

// Each of the three positions takes two registers, from 8 on the left to 13 on the right; the even
// one holds the digit's pattern and the odd one stays FF. The number 7 therefore blanks registers
// 8 and 10 and puts F8 into 12.
TEST_F(FrontPanel, DisplayNumberIsWrittenRightAlignedAndCheckedFirst) {
    auto unit = make_unit(UNIT_TYPE_YVX_81P);
    unit->SetDisplayNumber(7);
    EXPECT_EQ(chassis_.take(), (Log{"GetObject 0.0.1.14", "WriteRegister 0.0.1.14 8 FF", "WriteRegister 0.0.1.14 9 FF",
                                    "WriteRegister 0.0.1.14 10 FF", "WriteRegister 0.0.1.14 11 FF",
                                    "WriteRegister 0.0.1.14 12 F8", "WriteRegister 0.0.1.14 13 FF"}));
    // Both values are refused before any register is written, and the stored number stays 7.
    for (const LONG bad : {1000, -1}) {
        EXPECT_EQ(raised([&] { unit->SetDisplayNumber(bad); }), E_INVALIDARG);
        EXPECT_TRUE(chassis_.log.empty());
        EXPECT_EQ(unit->GetDisplayNumber(), 7u);
    }
    unit->SetDisplayNumber(123);
    const auto& r = chassis_.at(0, 0, 1, 14).registers;
    // All three positions are in use: 1, 2 and 3 appear as F9, 24 and 30 in registers 8, 10 and
    // 12.
    EXPECT_EQ((std::vector<BYTE>(r.begin() + 8, r.begin() + 14)), (std::vector<BYTE>{0xF9, 0xFF, 0x24, 0xFF, 0x30, 0xFF}));
}

TEST_F(FrontPanel, AFlashAlternatesBlanksAndTheNumberAndEndsOnTheNumber) {
    auto unit = make_unit(UNIT_TYPE_YVX_85P);
    unit->SetDisplayNumber(7);
    unit->RequestFlash();
    const std::vector<BYTE> shown = flash_until_idle(*unit);
    ASSERT_EQ(shown.size(), 30u);
    // Even steps blank the display and odd ones show the number, so the last of the 30, step 29,
    // leaves the 7 standing.
    for (size_t step = 0; step < shown.size(); ++step) EXPECT_EQ(shown[step], step % 2 == 0 ? 0xFF : 0xF8) << step;
}

TEST_F(FrontPanel, ARequestDuringAFlashAddsStepsOnlyBelowThirty) {
    auto unit = make_unit(UNIT_TYPE_YVX_81L);
    unit->RequestFlash();
    // Of the 30 steps 18 are used up, which leaves 12, below the limit, so the next request adds a
    // full 30.
    for (int step = 0; step < 18; ++step) unit->Flash();
    unit->RequestFlash();  // 12 left: 42
    for (int step = 0; step < 2; ++step) unit->Flash();
    unit->RequestFlash();  // 40 left: no change
    const std::vector<BYTE> shown = flash_until_idle(*unit);
    // 42 less the two steps taken is 40, and the third request added nothing. The count left is
    // even, so the flash still ends on the number.
    ASSERT_EQ(shown.size(), 40u);
    EXPECT_EQ(shown.back(), 0xF9);  // unit 1 without a number shows 1
}

// The step is counted only once its writes have succeeded: after the failure is lifted, all 30
// steps are still to come.
TEST_F(FrontPanel, AFailedFlashStepKeepsTheState) {
    auto unit = make_unit(UNIT_TYPE_YVX_81P);
    unit->RequestFlash();
    chassis_.fail("WriteRegister", E_FAIL);
    EXPECT_EQ(raised([&] { unit->Flash(); }), E_FAIL);
    // Setting S_OK for the same call lifts the failure.
    chassis_.fail("WriteRegister", S_OK);
    EXPECT_EQ(flash_until_idle(*unit).size(), 30u);
}

TEST_F(FrontPanel, TheSevenSlotUnitIsToldWhereItsModulesSit) {
    // In these cases slots 0 to 3 give bit 02 and slots 4 and 5 give bit 01, so modules in slots 2
    // and 5 together give 03.
    const std::pair<std::vector<BYTE>, BYTE> cases[] = {{{2, 5}, 0x03}, {{0, 1, 2, 3}, 0x02}, {{4}, 0x01}, {{}, 0x00}};
    for (const auto& [slots, population] : cases) {
        auto unit = make_unit(UNIT_TYPE_VKT_70_7);
        for (const BYTE slot : slots) unit->AddModule(MakeHandle(0, 0, 1, slot));
        // Drops what was logged while the unit was built, so that the last line checked below
        // comes from InitializeHardware.
        chassis_.take();
        unit->InitializeHardware();
        EXPECT_EQ(chassis_.at(0, 0, 1, 15).registers[24], population);
        EXPECT_EQ(chassis_.take().back(), "WriteRegister 0.0.1.15 24 " + std::string(population == 3 ? "03"
                                                                                     : population == 2 ? "02"
                                                                                     : population == 1 ? "01"
                                                                                                       : "00"));
    }
}

TEST_F(FrontPanel, RackUnitsArmTheButtonBeforeBindingTheirRegisters) {
    auto unit = make_unit(UNIT_TYPE_YVX_85P);
    unit->InitializeHardware();
    // The sink is registered before bit 08 of register 6 is set, so a press cannot arrive with
    // nobody to receive it. The unit's own registers at slot 15 are fetched last.
    EXPECT_EQ(chassis_.take(), (Log{"GetObject 0.0.1.14", "RegisterSink 0.0.1.14", "ClearBits 0.0.1.14 5 08",
                                    "SetBits 0.0.1.14 6 08", "GetObject 0.0.1.15"}));
    EXPECT_TRUE(unit->IsButtonArmed());
    EXPECT_NE(chassis_.at(0, 0, 1, 14).sink, nullptr);
    unit->SetBncTrigIn(true);  // the unit registers are bound
    EXPECT_EQ(chassis_.at(0, 0, 1, 15).registers[15], 0x40);

    // This type has no button to arm and only binds its registers, while the OTHER type below
    // touches no hardware at all.
    auto plain = make_unit(UNIT_TYPE_YVX_81L);
    chassis_.take();
    plain->InitializeHardware();
    EXPECT_EQ(chassis_.take(), (Log{"GetObject 0.0.1.15"}));
    EXPECT_FALSE(plain->IsButtonArmed());

    auto other = make_unit(UNIT_TYPE_OTHER);
    other->InitializeHardware();
    EXPECT_TRUE(chassis_.log.empty());
}

TEST_F(FrontPanel, TwoArmedUnitsHaveASinkEach) {
    // The fixture has a controller for unit 1 only; without this one the second unit would have
    // nothing to arm.
    chassis_.at(0, 0, 2, 14);
    auto first = make_unit(UNIT_TYPE_YVX_81P, 1);
    auto second = make_unit(UNIT_TYPE_YVX_81P, 2);
    first->InitializeHardware();
    second->InitializeHardware();
    const auto& a = chassis_.at(0, 0, 1, 14).sink;
    const auto& b = chassis_.at(0, 0, 2, 14).sink;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a.p, b.p);
}

TEST_F(FrontPanel, AButtonWithoutAnInterruptSourceFailsToArm) {
    // The object is still there but offers no registers, and arming raises an error instead of
    // leaving the button silently dead.
    chassis_.at(0, 0, 1, 14).has_registers = false;
    auto unit = make_unit(UNIT_TYPE_YVX_81P);
    EXPECT_EQ(raised([&] { unit->InitializeHardware(); }), E_POINTER);
}

TEST_F(FrontPanel, DestroyingAnArmedUnitDisarmsItsButton) {
    auto unit = make_unit(UNIT_TYPE_YVX_81P);
    // The module holds a reference of its own to the hardware object, which accounts for the first
    // of the two releases below.
    unit->AddModule(MakeHandle(0, 0, 1, 2));
    unit->InitializeHardware();
    chassis_.take();
    // Releases are logged only around the destruction, which keeps those of other steps out of the
    // comparison.
    chassis_.log_releases = true;
    unit.reset();
    chassis_.log_releases = false;
    // The module's reference to the hardware object goes after the disarm, the unit's last.
    EXPECT_EQ(chassis_.take(), (Log{"ClearBits 0.0.1.14 6 08", "UnregisterSink 0.0.1.14", "Release platform",
                                    "Release platform"}));
    EXPECT_EQ(chassis_.at(0, 0, 1, 14).sink, nullptr);
    EXPECT_EQ(chassis_.at(0, 0, 1, 14).registers[6] & 0x08, 0);
}

// The disarm runs in the destructor, where an escaping exception would end the process. The failed
// ClearBits is therefore swallowed and the sink is still unregistered.
TEST_F(FrontPanel, AFailingDisarmCallIsDroppedAndTheRestGoesOn) {
    auto unit = make_unit(UNIT_TYPE_YVX_81P);
    unit->InitializeHardware();
    chassis_.take();
    chassis_.fail("ClearBits", E_FAIL);
    unit.reset();
    EXPECT_EQ(chassis_.take(), (Log{"ClearBits 0.0.1.14 6 08", "UnregisterSink 0.0.1.14"}));
}

TEST_F(FrontPanel, OnlyTheLedUnitsHaveLeds) {
    auto unit = make_unit(UNIT_TYPE_YVX_85P);
    unit->SetLockLed(true);
    unit->SetRemoteLed(true);
    unit->SetRemoteLed(false);
    // Lock is bit 02 and remote is bit 01 of register 7; switching the remote LED off again must
    // leave the lock bit alone.
    EXPECT_EQ(chassis_.at(0, 0, 1, 14).registers[7], 0x02);
    EXPECT_TRUE(unit->GetLockLed());
    EXPECT_FALSE(unit->GetRemoteLed());

    // This type has a display but no LEDs: the LED calls do nothing and read as false, while a
    // number is still written.
    auto plain = make_unit(UNIT_TYPE_YVX_81L);
    chassis_.take();
    EXPECT_FALSE(plain->GetLockLed());
    plain->SetLockLed(true);
    EXPECT_TRUE(chassis_.log.empty());
    plain->SetDisplayNumber(5);
    EXPECT_FALSE(chassis_.log.empty());

    // This type has no rack display, so the number is kept in the unit and neither setting nor
    // flashing it reaches the hardware.
    auto portable = make_unit(UNIT_TYPE_VKT_70_7);
    chassis_.take();
    portable->SetDisplayNumber(5);
    portable->RequestFlash();
    portable->Flash();
    EXPECT_TRUE(chassis_.log.empty());
    EXPECT_EQ(portable->GetDisplayNumber(), 5u);
}

TEST_F(FrontPanel, TheDisplayNeedsTheControllersRegisters) {
    chassis_.remove(0, 0, 1, 14);
    auto unit = make_unit(UNIT_TYPE_YVX_81P);
    EXPECT_EQ(raised([&] { unit->SetDisplayNumber(1); }), E_POINTER);
    EXPECT_EQ(raised([&] { unit->GetLockLed(); }), E_POINTER);
    // This unit was never given a hardware object. Showing text is then an error, but reading the
    // LED just answers false, unlike the missing controller above, which raises for both.
    auto bare = std::make_unique<CHaUnit>(0x0000010F);
    bare->SetUnitType(UNIT_TYPE_YVX_81P);
    EXPECT_EQ(raised([&] { bare->ShowText("ABC"); }), E_POINTER);
    EXPECT_FALSE(bare->GetLockLed());  // without the hardware object
}

TEST_F(FrontPanel, LightsOfTheRackUnits) {
    auto unit = make_unit(UNIT_TYPE_YVX_81L);
    unit->TurnLights(true);
    // The object at slot 15 is fetched anew for each switch, and the lights are bit 10 of its
    // register 3.
    EXPECT_EQ(chassis_.take(), (Log{"GetObject 0.0.1.15", "SetBits 0.0.1.15 3 10"}));
    unit->TurnLights(false);
    EXPECT_EQ(chassis_.take(), (Log{"GetObject 0.0.1.15", "ClearBits 0.0.1.15 3 10"}));
    auto other = make_unit(UNIT_TYPE_VKT_70_2);
    other->TurnLights(true);
    EXPECT_TRUE(chassis_.log.empty());
}

}  // namespace
