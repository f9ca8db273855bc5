/*
 * Checks the answers that ModInvInterpretorForZq90 draws from an inventory: board and memory rules
 * by number, and the rates an SFP supports. The fixture's interpreter works on the fixture's own
 * DbModInv, so a test sets a list there and asks again. Nothing is notified in between; an answer
 * follows the content at the time of the call.
 */
#include "instruments/transport/link/inventory/mod_inv_interpretor_for_zq90.h"

#include <gtest/gtest.h>

#include "platform/win/debug_output.h"

namespace {

struct BoardCase {
    std::vector<SoftwarePackageContainer> boards;
    bool rule1;
};

class InterpretorTest : public ::testing::Test {
protected:
    void Boards(const std::vector<SoftwarePackageContainer>& boards) {
        ListContainer<SoftwarePackageContainer> list;
        list.GetList() = boards;
        inventory.GetBoardRevisionList().SetValue(list);
    }
    // Declared before rules, which works through its address: it must be built first and outlive
    // it.
    DbModInv inventory{DbObjectIdentifier("ModInv", "ModuleInventory"), true};
    ModInvInterpretorForZq90 rules{&inventory};
};

}  // namespace

TEST_F(InterpretorTest, BoardRulesTakeTheFirstEntryOfTheExactNameAtLeast10) {
    using Board = SoftwarePackageContainer;
    // The first entry with the name decides: 0.9 ahead of 1.0 fails. A trailing space makes
    // another name, and an empty version fails like an absent board.
    const BoardCase cases[] = {
        {{Board("Dunlark", "0.9"), Board("Dunlark", "1.0")}, false},
        {{Board("Dunlark ", "1.0")}, false},
        {{Board("Dunlark", "1.0")}, true},
        {{Board("Dunlark", "1.5")}, true},
        {{Board("Dunlark", "10.0")}, true},
        {{Board("Dunlark", "0.9")}, false},
        {{Board("Dunlark", "")}, false},
        {{}, false},
    };
    for (const BoardCase& c : cases) {
        Boards(c.boards);
        // The label needs the guard, because the last case has no boards[0].
        EXPECT_EQ(rules.ValidateProductRule(1), c.rule1) << (c.boards.empty() ? "none" : c.boards[0].Text(1));
    }
    Boards({Board("Carrowen", "1.0"), Board("Fenmarl", "2.0"), Board("Grevolt", "0.1")});
    EXPECT_TRUE(rules.ValidateProductRule(0));
    EXPECT_TRUE(rules.ValidateProductRule(2));
    EXPECT_FALSE(rules.ValidateProductRule(3));
    EXPECT_FALSE(rules.ValidateProductRule(4));
}

TEST_F(InterpretorTest, MemoryRuleAndUnknownRules) {
    EXPECT_FALSE(rules.ValidateProductRule(17));
    inventory.GetDdrDeviceList().SetValue(ListContainer<DeviceContainer>{DeviceContainer("Carrowen", "D", "S", "R")});
    EXPECT_TRUE(rules.ValidateProductRule(17));
    // An unknown rule answers false just as an unmet one does, so only the trace tells them apart.
    quor::win::clear_trace();
    EXPECT_FALSE(rules.ValidateProductRule(18));
    EXPECT_TRUE(quor::win::wait_for_trace("ModInvInterpretorForZq90::ValidateProductRule Unknowned Rule", 0));
}

TEST_F(InterpretorTest, RatesOfTheFirstSfpBySubstring) {
    EXPECT_FALSE(rules.IsRateSupported(0)) << "no SFP";
    SfpDeviceContainer sfp;
    sfp.SetText(SfpDeviceFields::Speed, "STM-16");
    SfpDeviceContainer other;
    other.SetText(SfpDeviceFields::Speed, "STM-4");
    // Rates 0 and 2 both match within the one text "STM-16". Rate 1 fails although the second SFP
    // carries "STM-4".
    inventory.GetSfpDeviceList().SetValue(ListContainer<SfpDeviceContainer>{sfp, other});
    EXPECT_TRUE(rules.IsRateSupported(0));
    EXPECT_FALSE(rules.IsRateSupported(1)) << "only the first SFP counts";
    EXPECT_TRUE(rules.IsRateSupported(2));
    EXPECT_FALSE(rules.IsRateSupported(3));
}
