// The card's synchronisation routing (register 7) and the unit's trigger
// routing and triggers (registers 15 and 13).
#include <gtest/gtest.h>

#include <memory>

#include "hardware_access/model/ha_card.h"
#include "hardware_access/model/tests/fake_chassis.h"

using namespace CindralLib;
using fake::Log;
using fake::raised;

namespace {

// Tests a single CHaCard against the in-process chassis. The expected values place internal sync
// at bit 6, BNC out at bit 7, DE9 out at bit 5 and the source in bits 4 and 3.
class SyncRegisters : public ::testing::Test {
protected:
    std::unique_ptr<CHaCard> make_card(ULONG id) {
        chassis_.at(0, 0, 0, 15);
        auto card = std::make_unique<CHaCard>(0x0000000F);
        card->SetHardware(chassis_.platform());
        card->SetCardId(id);
        card->InitWatch();
        // Discards the calls made during setup, so that an empty log later means the tested
        // methods did not touch the hardware.
        chassis_.take();
        return card;
    }
    // Reaches into the register file directly, so presetting or checking a value adds no log line.
    BYTE& reg7() { return chassis_.at(0, 0, 0, 15).registers[7]; }
    fake::Chassis chassis_;
};

TEST_F(SyncRegisters, DecodesRegisterSeven) {
    auto card = make_card(0x4001);
    // 0x58 is 0101 1000: bit 6 gives internal sync, bits 4 and 3 together give DE9 in. With one of
    // the two alone (0x50 or 0x48) the source is BNC in, with neither (0xA7) internal.
    reg7() = 0x58;
    EXPECT_TRUE(card->GetInternalSync());
    EXPECT_FALSE(card->GetBncOutSync());
    EXPECT_FALSE(card->GetDE9OutSync());
    EXPECT_EQ(card->GetSyncSource(), SyncDE9In);
    for (const BYTE value : {0x50, 0x48}) {
        reg7() = value;
        EXPECT_EQ(card->GetSyncSource(), SyncBncIn) << int(value);
    }
    reg7() = 0xA7;
    EXPECT_EQ(card->GetSyncSource(), SyncInternal);
    EXPECT_TRUE(card->GetBncOutSync());
    EXPECT_TRUE(card->GetDE9OutSync());
}

TEST_F(SyncRegisters, SelectingTheSourceKeepsTheOtherBits) {
    auto card = make_card(0x4001);
    // From 0xFF, BNC in clears bit 4 and keeps bit 3 (0xEF), internal clears both (0xE7). A value
    // outside the enumeration, such as 7, is written like internal and raises nothing.
    const std::pair<ESyncSource, BYTE> cases[] = {
        {SyncBncIn, 0xEF}, {SyncInternal, 0xE7}, {SyncDE9In, 0xFF}, {ESyncSource(7), 0xE7}};
    for (const auto& [source, written] : cases) {
        reg7() = 0xFF;
        card->SelectSyncSource(source);
        EXPECT_EQ(reg7(), written) << source;
    }
    // Step by step the register goes 0x40, 0xC0, 0xE0, then 0x60 once BNC out is switched off
    // again.
    reg7() = 0x00;
    card->SetInternalSync(true);
    card->SetBncOutSync(true);
    card->SetDE9OutSync(true);
    card->SetBncOutSync(false);
    EXPECT_EQ(reg7(), 0x60);
}

TEST_F(SyncRegisters, OtherCardsNeitherReadNorWrite) {
    auto card = make_card(0x1335);
    // With all bits set a real read would give true and DE9 in, so false and internal show that
    // the card id alone decided.
    reg7() = 0xFF;
    EXPECT_FALSE(card->GetInternalSync());
    EXPECT_FALSE(card->GetBncOutSync());
    EXPECT_FALSE(card->GetDE9OutSync());
    EXPECT_EQ(card->GetSyncSource(), SyncInternal);
    card->SetInternalSync(false);
    card->SelectSyncSource(SyncBncIn);
    EXPECT_TRUE(chassis_.log.empty());
    EXPECT_EQ(reg7(), 0xFF);
}

TEST_F(SyncRegisters, ASyncCardWithoutRegistersFailsAndAFailedReadWritesNothing) {
    // Has the id of a sync card but neither SetHardware nor InitWatch, hence E_POINTER instead of
    // the quiet defaults of other cards.
    CHaCard bare(0x0000000F);
    bare.SetCardId(0x4001);
    EXPECT_EQ(raised([&] { bare.GetInternalSync(); }), E_POINTER);
    auto card = make_card(0x4001);
    chassis_.fail("ReadRegister", E_ACCESSDENIED);
    EXPECT_EQ(raised([&] { card->SetInternalSync(true); }), E_ACCESSDENIED);
    // The setter has to read before it can change one bit; after the failed read no write follows
    // that would overwrite the other bits.
    EXPECT_EQ(chassis_.take(), (Log{"ReadRegister 0.0.0.15 7 1"}));
}

// The same arrangement for a CHaUnit: handle 0x0000010F is unit 1, slot 15, thus address 0.0.1.15.
class TriggerRegisters : public ::testing::Test {
protected:
    std::unique_ptr<CHaUnit> make_unit(EUnitType type) {
        chassis_.at(0, 0, 1, 15);
        auto unit = std::make_unique<CHaUnit>(0x0000010F);
        unit->SetHardware(chassis_.platform());
        unit->SetUnitType(type);
        // Needed before any register access; a rack unit that skips it fails with E_POINTER.
        unit->InitializeHardware();
        chassis_.take();
        return unit;
    }
    BYTE& reg(int number) { return chassis_.at(0, 0, 1, 15).registers[number]; }
    fake::Chassis chassis_;
};

TEST_F(TriggerRegisters, PolarityAndLineBitsAreInverted) {
    auto unit = make_unit(UNIT_TYPE_YVX_81L);
    reg(15) = 0xFF;
    unit->SelectBncTrigInPolarity(PolarityFallingEdge);
    // Falling edge clears bit 3 (0xFF to 0xF7). The two line selections then clear bit 1 (0xF5),
    // and switching off link and output clears bits 7 and 2 (0x71), so those two are not inverted.
    EXPECT_EQ(reg(15), 0xF7);
    EXPECT_EQ(unit->GetBncTrigInPolarity(), PolarityFallingEdge);
    EXPECT_EQ(unit->GetBncTrigOutPolarity(), PolarityRisingEdge);
    unit->SelectBncTrigOutLine(TrigB);
    unit->SelectBncTrigInLine(TrigA);
    EXPECT_EQ(reg(15), 0xF5);
    EXPECT_EQ(unit->GetBncTrigOutLine(), TrigB);
    EXPECT_EQ(unit->GetBncTrigInLine(), TrigA);
    unit->SetBncTrigLink(false);
    unit->SetBncTrigOut(false);
    EXPECT_EQ(reg(15), 0x71);
    EXPECT_FALSE(unit->GetBncTrigLink());
    EXPECT_TRUE(unit->GetBncTrigIn());
}

TEST_F(TriggerRegisters, AnOutOfRangeSelectionFailsAfterTheReadAndWritesNothing) {
    auto unit = make_unit(UNIT_TYPE_YVX_81L);
    reg(15) = 0xAA;
    // Unlike the sync source, an unknown line or polarity is refused. The check comes after the
    // read, hence one logged read per attempt and no write.
    EXPECT_EQ(raised([&] { unit->SelectBncTrigOutLine(ETrigLine(2)); }), E_UNEXPECTED);
    EXPECT_EQ(raised([&] { unit->SelectBncTrigInPolarity(ETrigPolarity(-1)); }), E_UNEXPECTED);
    EXPECT_EQ(chassis_.take(), (Log{"ReadRegister 0.0.1.15 15 1", "ReadRegister 0.0.1.15 15 1"}));
    EXPECT_EQ(reg(15), 0xAA);
}

TEST_F(TriggerRegisters, SendTriggerSetsBothLineBits) {
    auto unit = make_unit(UNIT_TYPE_YVX_81L);
    reg(13) = 0x20;
    // The first argument drives bit 0, the second bit 5. Both are rewritten each time: 0x20
    // becomes 0x01 as bit 5 is cleared, while 0xC0 becomes 0xE0 with bits 7 and 6 kept.
    unit->SendTrigger(true, false);
    EXPECT_EQ(reg(13), 0x01);
    reg(13) = 0xC0;
    unit->SendTrigger(false, true);
    EXPECT_EQ(reg(13), 0xE0);
}

TEST_F(TriggerRegisters, OtherUnitsAnswerZeroWithoutAccess) {
    auto unit = make_unit(UNIT_TYPE_VKT_70_2);
    // Read through the inverted bits, 0x00 would mean falling edge; the rising edge answered below
    // therefore cannot come from the register.
    reg(15) = 0x00;
    EXPECT_FALSE(unit->GetBncTrigIn());
    EXPECT_EQ(unit->GetBncTrigInPolarity(), PolarityRisingEdge);
    EXPECT_EQ(unit->GetBncTrigOutLine(), TrigA);
    // The same value that a rack unit refuses raises nothing here, as the unit type is checked
    // before the selection.
    unit->SelectBncTrigOutLine(ETrigLine(2));
    unit->SendTrigger(true, true);
    EXPECT_TRUE(chassis_.log.empty());
}

TEST_F(TriggerRegisters, ARackUnitWithoutUnitRegistersFails) {
    CHaUnit unit(0x0000010F);  // as after hot-plug: not initialised
    unit.SetUnitType(UNIT_TYPE_YVX_81L);
    EXPECT_EQ(raised([&] { unit.GetBncTrigIn(); }), E_POINTER);
    EXPECT_EQ(raised([&] { unit.SendTrigger(true, true); }), E_POINTER);
}

TEST_F(TriggerRegisters, SyncModeAndTriggerConfigurationAreNotImplemented) {
    CHaUnit unit(0x0000010F);
    // The unit has neither type nor hardware, yet the answer is E_NOTIMPL, not E_POINTER. The
    // refused selection leaves the mode at internal.
    EXPECT_EQ(raised([&] { unit.SelectSyncMode(SYNC_USE_EXTERNAL); }), E_NOTIMPL);
    EXPECT_EQ(raised([&] { unit.ConfigureTrigger(true, false); }), E_NOTIMPL);
    EXPECT_EQ(unit.GetSyncMode(), SYNC_USE_INTERNAL);
}

}  // namespace
