/*
 * Checks the translation between application names and their 8-bit numbers. A list answers in both
 * directions, name to number and number to identifier, and has fallback results for what it
 * doesn't know. The module's list is sampled and its table searched for repeated names, while a
 * list filled by hand shows what happens when entries collide. The last test fixes the byte values
 * of two key separators.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "instruments/transport/runtime/app_identifier_list_zq90.h"
#include "instruments/transport/runtime/application_identifiers.h"
#include "instruments/transport/runtime/key_texts.h"

namespace {

TEST(Identifiers, TheModuleListTranslatesBothWays) {
    const AppIdentifierListZq90 list;
    const struct {
        const char* name;
        std::uint8_t number;
        std::uint32_t instance;
    } cases[] = {
        {"ModInv", 0, 0},           {"SdhHpFGTx", 31, 0},        {"SdhHpFGTx_1", 32, 0},    {"SdhHpRx", 53, 0},
        {"SdhHpRx_1", 54, 0},       {"SdhHpRx_21", 74, 0},       {"VcgMemberTx_1", 119, 0}, {"VcgMemberTx_21", 159, 0},
        {"VcgMemberRx_21", 160, 0}, {"TestCaseHandler", 103, 0}, {"SdtRx_1", 161, 0},       {"FaultMonitoring", 163, 0},
        {"E1OhRx2", 3, 1},          {"PtrnDs3E3Rx_2", 92, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The query carries 255 and still gets the right number, so the name alone decides.
        EXPECT_EQ(list.GetNumber(ApfIdentifier(c.name, 255)), c.number);
        const ApfIdentifier& back = list.GetIdentifier(c.number);
        EXPECT_EQ(back.GetName(), c.name);
        EXPECT_EQ(back.GetNumber(), c.number);
        EXPECT_EQ(back.GetInstance(), c.instance);
    }
}

TEST(Identifiers, EightSecondReceiversHaveInstanceOne) {
    std::set<std::string> second;
    for (const auto& entry : kApplicationIdentifierTable)
        if (entry.instance == 1) second.insert(entry.name);
    EXPECT_EQ(second, (std::set<std::string>{"E1OhRx2", "Ds1OhRx2", "Ds3OhRx2", "ElecConRxBantam2", "ElecConRxBNC2",
                                             "PtrnDs1E1Rx_2", "PtrnDs2E2Rx_2", "PtrnDs3E3Rx_2"}));
    // A set keeps one copy of a name, so a repeated name would lower the count.
    std::set<std::string> names;
    for (const auto& entry : kApplicationIdentifierTable) names.insert(entry.name);
    EXPECT_EQ(names.size(), 165u);  // no name twice
}

TEST(Identifiers, UnknownNumbersGiveDefaultIdAndUnknownNamesFF) {
    const AppIdentifierListZq90 list;
    // 164 follows directly on FaultMonitoring's 163 and is already unknown; 255, the largest
    // value, gives the same DefaultId.
    for (std::uint8_t number : {std::uint8_t{164}, std::uint8_t{255}}) {
        const ApfIdentifier& id = list.GetIdentifier(number);
        EXPECT_EQ(id.GetName(), "DefaultId");
        EXPECT_EQ(id.GetNumber(), 255u);
        EXPECT_EQ(id.GetInstance(), 0u);
    }
    EXPECT_EQ(list.GetNumber(ApfIdentifier("sdtrx_1", 161)), 0xFF);  // case matters
    EXPECT_EQ(list.GetNumber(ApfIdentifier("DefaultId", 255)), 0xFF);
    // Evaluated while compiling, so ApplicationNumber must stay usable in constant expressions.
    static_assert(ApplicationNumber("FaultMonitoring") == 163);
    static_assert(ApplicationNumber("nothing") == 0xFF);
    EXPECT_EQ(GlobalApplicationIdentifier(ApplicationNumber("TestManager")).GetName(), "TestManager");
}

TEST(Identifiers, NamesCompareByteByByte) {
    // At the ninth character '1' sorts before '2', whatever the numbers 63 and 55 say. For the
    // 0xB5 case below, bytes must be compared as unsigned, since a signed char would make it
    // negative and put it before Z.
    EXPECT_TRUE(ApfIdentifier("SdhHpRx_10", 63) < ApfIdentifier("SdhHpRx_2", 55));
    EXPECT_TRUE(ApfIdentifier("SdhHpRx", 53) < ApfIdentifier("SdhHpRx_1", 54));
    EXPECT_FALSE(ApfIdentifier("A", 1) < ApfIdentifier("A", 2));
    // Bytes above 0x7F sort after ASCII.
    EXPECT_TRUE(ApfIdentifier("Z", 0) < ApfIdentifier("\xB5", 0));
}

TEST(Identifiers, TheFirstEntryOfANameAndOfANumberStays) {
    ApfIdentifierList list;
    list.Add(ApfIdentifier("Alpha", 5));
    // Names and numbers are looked up separately: 5 stays the number of Alpha, while 6, still
    // free, now leads to Alpha as well. Going from 6 to the name and back thus gives 5.
    list.Add(ApfIdentifier("Alpha", 6));
    // Beta gets 5 as its number, but 5 goes on naming Alpha.
    list.Add(ApfIdentifier("Beta", 5));
    EXPECT_EQ(list.GetNumber(ApfIdentifier("Alpha", 0)), 5);
    EXPECT_EQ(list.GetIdentifier(6).GetName(), "Alpha");
    EXPECT_EQ(list.GetIdentifier(6).GetNumber(), 6u);
    EXPECT_EQ(list.GetIdentifier(5).GetName(), "Alpha");
    EXPECT_EQ(list.GetNumber(ApfIdentifier("Beta", 0)), 5);
    // Only the low 8 bits of a number are kept.
    list.Add(ApfIdentifier("Wide", 0x107));
    // 0x107 is 256 + 7, so 7 remains.
    EXPECT_EQ(list.GetNumber(ApfIdentifier("Wide", 0)), 7);
}

// Keys are Windows-1252: the marks are single bytes, never UTF-8 sequences.
TEST(Identifiers, KeySeparatorsAreSingleBytes) {
    EXPECT_EQ(std::string(KeyText::Identifier::OwnerSeparator), std::string(1, '\xA7'));
    EXPECT_EQ(std::string(KeyText::Identifier::AttributeMark), std::string(1, '\xB6'));
}

}  // namespace
