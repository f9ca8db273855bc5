// Cards, links, units and modules: identities, containers, watch and the
// switching of modules when their reservation changes.
#include <gtest/gtest.h>

#include "hardware_access/model/ha_card.h"
#include "hardware_access/model/tests/fake_chassis.h"

using namespace CindralLib;
using fake::Log;
using fake::raised;

namespace {

// The identity 0 and the unlisted 0x1234 both fall back to the high-speed PCI type.
TEST(Nodes, CardTypeFollowsTheIdentity) {
    const std::pair<ULONG, ECardType> cases[] = {
        {0x4001, CARD_TYPE_PCI_81L}, {0x1335, CARD_TYPE_VKT_70}, {0x0000, CARD_TYPE_PCI_3_HIGHSPEED},
        {0x1234, CARD_TYPE_PCI_3_HIGHSPEED}};
    for (const auto& [id, type] : cases) {
        CHaCard card(0x0000000F);
        card.SetCardId(id);
        EXPECT_EQ(card.GetCardType(), type) << id;
    }
}

// Without a card identity the type stays OTHER, InitWatch does not make the watch ready, and Watch
// returns without touching the hardware or raising.
TEST(Nodes, ABareCardStaysUnwatched) {
    fake::Chassis chassis;
    CHaCard card(0x0000000F);
    card.SetHardware(chassis.platform());
    card.InitWatch();
    EXPECT_EQ(card.GetCardType(), CARD_TYPE_OTHER);
    EXPECT_FALSE(card.IsWatchReady());
    card.Watch();
    EXPECT_TRUE(chassis.log.empty());
}

TEST(Nodes, AWatchedCardWritesItsWatchRegister) {
    fake::Chassis chassis;
    chassis.at(0, 0, 0, 15);
    CHaCard card(0x0000000F);
    card.SetHardware(chassis.platform());
    card.SetCardId(0x4001);
    card.InitWatch();
    ASSERT_TRUE(card.IsWatchReady());
    card.Watch();
    EXPECT_EQ(chassis.take(), (Log{"GetObject 0.0.0.15", "WriteRegister 0.0.0.15 14 01"}));
    EXPECT_EQ(chassis.at(0, 0, 0, 15).registers[14], 0x01);
}

// InitWatch goes by the card's type and does not notice that the registers are missing; that comes
// out only when Watch wants to write.
TEST(Nodes, WatchReadyWithoutCardRegistersFails) {
    fake::Chassis chassis;  // nothing at 0.0.0.15
    CHaCard card(0x0000000F);
    card.SetHardware(chassis.platform());
    card.SetCardId(0x1335);
    card.InitWatch();
    EXPECT_TRUE(card.IsWatchReady());
    EXPECT_EQ(raised([&] { card.Watch(); }), E_POINTER);
}

// A real unit starts with the unit byte of its handle as display number, here 3, and the virtual
// one with 500.
TEST(Nodes, VirtualAndRealUnitsStartWithTheirTypeAndDisplayNumber) {
    CHaUnit virtual_unit(0xFFFFFFFF);
    EXPECT_EQ(virtual_unit.GetUnitType(), UNIT_TYPE_VIRTUAL);
    EXPECT_EQ(virtual_unit.GetDisplayNumber(), 500u);
    CHaUnit unit(0x0000030F);
    EXPECT_EQ(unit.GetUnitType(), UNIT_TYPE_OTHER);
    EXPECT_EQ(unit.GetDisplayNumber(), 3u);
    EXPECT_EQ(unit.GetSyncMode(), SYNC_USE_INTERNAL);
    EXPECT_EQ(unit.GetOptions(), nullptr);
}

// Only the lowest byte changes, to FE for this type and to 0F for OTHER; card, link and unit stay.
// The slot 01 given at construction is overwritten.
TEST(Nodes, UnitTypeRewritesTheSlotOfTheAddress) {
    CHaUnit unit(0x01000301);
    unit.SetUnitType(UNIT_TYPE_YV_36);
    EXPECT_EQ(unit.GetAddress(), 0x010003FEu);
    unit.SetUnitType(UNIT_TYPE_OTHER);
    EXPECT_EQ(unit.GetAddress(), 0x0100030Fu);
}

// Two bytes set and one appended make a single array with bounds 0 to 2, which the caller owns and
// has to destroy.
TEST(Nodes, OptionBytesComeOutAsAByteArray) {
    CHaModule module(0x00000102);
    const BYTE first[] = {1, 2};
    const BYTE more[] = {3};
    module.SetOptions(first, 2);
    module.AppendOptions(more, 1);
    SAFEARRAY* array = module.GetOptions();
    ASSERT_NE(array, nullptr);
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2);
    BYTE* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(data[2], 3);
    // The access must end first, since SafeArrayDestroy refuses an array that is still locked.
    SafeArrayUnaccessData(array);
    SafeArrayDestroy(array);
}

// The unit gets its hardware object before any module is added, so modules can be switched from
// the moment they are made.
class ModuleSwitching : public ::testing::Test {
protected:
    void SetUp() override {
        chassis_.at(0, 0, 1, 2);
        unit_.SetHardware(chassis_.platform());
    }
    fake::Chassis chassis_;
    CHaUnit unit_{0x0000010F};
};

TEST_F(ModuleSwitching, LockingForRemovalSwitchesOffAndReleasingSwitchesOn) {
    CHaModule* module = unit_.AddModule(0x00000102);
    module->SetReservationStatus(RES_STS_LOCKED_FOR_REMOVAL);
    module->SetReservationStatus(RES_STS_AVAILABLE);
    // The lights go off before the power and come back after it.
    EXPECT_EQ(chassis_.take(), (Log{"GetObject 0.0.1.2", "SetLights 0.0.1.2 0", "SetPower 0.0.1.2 0",
                                    "GetObject 0.0.1.2", "SetPower 0.0.1.2 1", "SetLights 0.0.1.2 1"}));
    // Moving between available and in use switches nothing; only entering or leaving the locked
    // state does.
    module->SetReservationStatus(RES_STS_IN_USE);
    module->SetReservationStatus(RES_STS_AVAILABLE);
    EXPECT_TRUE(chassis_.log.empty());
}

// The hardware is switched first and the status stored afterwards, so a failure leaves the module
// available.
TEST_F(ModuleSwitching, AFailedSwitchKeepsTheStatus) {
    CHaModule* module = unit_.AddModule(0x00000102);
    chassis_.fail("SetPower", E_FAIL);
    EXPECT_EQ(raised([&] { module->SetReservationStatus(RES_STS_LOCKED_FOR_REMOVAL); }), E_FAIL);
    EXPECT_EQ(module->GetReservationStatus(), RES_STS_AVAILABLE);
}

// The status still changes as asked; only the calls to the hardware are left out.
TEST_F(ModuleSwitching, VirtualModulesAreNeverSwitched) {
    CHaModule* module = unit_.AddModule(0x00000102);
    module->SetModuleType(MODULE_TYPE_VIRTUAL);
    module->SetReservationStatus(RES_STS_LOCKED_FOR_REMOVAL);
    module->PowerOn();
    module->SetLights(true);
    EXPECT_TRUE(chassis_.log.empty());
    EXPECT_EQ(module->GetReservationStatus(), RES_STS_LOCKED_FOR_REMOVAL);
}

// A new module takes over its unit's status, and because that is locked for removal it is switched
// off at once.
TEST_F(ModuleSwitching, AModuleAddedToALockedUnitIsSwitchedOff) {
    unit_.SetReservationStatus(RES_STS_LOCKED_FOR_REMOVAL);
    CHaModule* module = unit_.AddModule(0x00000102);
    EXPECT_EQ(module->GetReservationStatus(), RES_STS_LOCKED_FOR_REMOVAL);
    EXPECT_EQ(chassis_.take(), (Log{"GetObject 0.0.1.2", "SetLights 0.0.1.2 0", "SetPower 0.0.1.2 0"}));
    EXPECT_EQ(unit_.AddModule(0x00000102), module);  // an existing module stays
    EXPECT_EQ(unit_.GetModuleCount(), 1u);
}

TEST(Nodes, ContainersFileByKeyAndCountByPosition) {
    CHaCard card(0x0000000F);
    CHaLink* first = card.AddLink(0x0000000F);
    CHaLink* fifth = card.AddLink(0x0005010F);
    // Links are filed by the link byte alone: this handle differs in unit and slot but also names
    // link 5, so the existing link comes back and the count stays at 2.
    EXPECT_EQ(card.AddLink(0x000502FF), fifth);
    EXPECT_EQ(card.GetLinkCount(), 2u);
    EXPECT_EQ(card.GetLinkByIndex(0), first);
    EXPECT_EQ(card.GetLinkByIndex(1), fifth);
    EXPECT_EQ(card.GetLinkByIndex(2), nullptr);
    EXPECT_TRUE(card.LinkExists(0x00050000));
    card.RemoveLink(0x00050000);
    // There is no link 7, and removing it changes nothing.
    card.RemoveLink(0x00070000);
    EXPECT_FALSE(card.LinkExists(0x00050000));
    EXPECT_EQ(card.GetLinkCount(), 1u);
}

}  // namespace
