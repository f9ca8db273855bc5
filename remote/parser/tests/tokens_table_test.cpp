/*
 * Checks the token tables from the file to the lookup. Each test writes KvTokens.xml below a
 * temporary root, has the registry value name its directory, calls Initialize and then asks the
 * table; file and value must be in place before that call. Most lookups run on the shared kTokens
 * text, whose entries include a repeated spelling, a negative value and numbers that do not parse.
 */
#include "remote/parser/tokens_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win/registry.h"
#include "remote/parser/tests/parser_test_support.h"

namespace quor::remote {
namespace {

// Writes the four children the reader insists on. Numbers are passed as text so that an entry can
// also hold something unparsable.
std::string Entry(const char* element, const char* id, const char* value, const char* short_name,
                  const char* full_name) {
    return std::string("<") + element + "><Id>" + id + "</Id><Value>" + value + "</Value><ShortName>" + short_name +
           "</ShortName><FullName>" + full_name + "</FullName></" + element + ">";
}

// ON is the short name of the entry 3/1 and again of 5/-2, whose full name is ONWARD. The suffixes
// sit in a Group inside SFTokens inside More, so they are found only if the reader searches at any
// depth.
const std::string kTokens = "<Tokens><VTokens>" + Entry("VToken", "3", "1", "ON", "ON") +
                            Entry("VToken", "3", "0", "OFF", "OFF") + Entry("VToken", "4", "1", "MAX", "MAXIMUM") +
                            Entry("VToken", "5", "-2", "ON", "ONWARD") + Entry("VToken", "x", "y", "BAD", "BAD") +
                            "</VTokens><DTokens>" + Entry("DToken", "20", "0", "DEF", "DEFAULT") +
                            "</DTokens><More><SFTokens><Group>" + Entry("Suffix", "0", "1000", "K", "KILO") +
                            Entry("Suffix", "0", "1e-3", "M", "MILLI") + "</Group></SFTokens></More></Tokens>";

class TokensTableTest : public testing::TempRootTest {
protected:
    // A failed assertion here leaves only this helper; the calling test is marked as failed but
    // runs on.
    void SetDirectory(const char* directory) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTelemandConfigKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // The size of a REG_SZ value counts its terminating zero, hence the added 1.
        ASSERT_EQ(RegSetValueExA(key, kCmdTreeDirValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(directory),
                                 static_cast<DWORD>(strlen(directory) + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    CTokensTable table_;
};

TEST_F(TokensTableTest, ReadsTheFileTheRegistryNames) {
    WriteFile("Trees/KvTokens.xml", kTokens);
    SetDirectory("C:\\Trees\\");
    ASSERT_EQ(table_.Initialize(), S_OK);
    EXPECT_EQ(table_.GetVTokenCount(), 5);
    EXPECT_EQ(table_.GetDTokenCount(), 1);
    EXPECT_EQ(table_.GetSFTokenCount(), 2);

    // 99 is no token value here, so the checks below show that the value is written on a miss as
    // well as on a hit.
    WORD value = 99;
    EXPECT_EQ(table_.FindVToken("on", value), 3) << "the first in file order, in any case";
    EXPECT_EQ(value, 1);
    EXPECT_EQ(table_.FindVToken("Maximum", value), 4);
    EXPECT_EQ(table_.FindVToken("onward", value), 5);
    // The value comes back as a WORD: -2 keeps its low 16 bits, 0xFFFE.
    EXPECT_EQ(value, 0xFFFE);
    EXPECT_EQ(table_.FindVToken("BAD", value), -1) << "an Id that did not parse keeps 0xFFFF";
    EXPECT_EQ(value, 0) << "nor did its Value";
    EXPECT_EQ(table_.FindVToken("NONE", value), -1);
    EXPECT_EQ(value, 0);

    EXPECT_EQ(table_.FindDToken("default"), 20);
    EXPECT_EQ(table_.FindDToken("ON"), -1);
    EXPECT_EQ(table_.FindSFToken("k"), 1000.0f);
    EXPECT_FLOAT_EQ(table_.FindSFToken("M"), 0.001f);
    EXPECT_EQ(table_.FindSFToken("KILO"), -1.0f) << "suffixes by their short name only";

    std::string name = "stale";
    // The reverse lookup takes the value signed, so the same token is asked for with -2, not
    // 0xFFFE.
    EXPECT_TRUE(table_.GetVTokenName(name, 5, -2));
    EXPECT_EQ(name, "ONWARD");
    EXPECT_TRUE(table_.GetVTokenName(name, 4, 1));
    EXPECT_EQ(name, "MAXIMUM") << "the full name";
    // Group 3 has only the values 0 and 1; a miss must also clear the name left by the call
    // before.
    EXPECT_FALSE(table_.GetVTokenName(name, 3, 7));
    EXPECT_EQ(name, "");
}

// ON is a token of group 3 and, by its short name, of group 5.
TEST_F(TokensTableTest, ASharedSpellingReadsAsTheTokenOfTheGroupAsked) {
    WriteFile("Trees/KvTokens.xml", kTokens);
    SetDirectory("C:\\Trees\\");
    ASSERT_EQ(table_.Initialize(), S_OK);
    struct Case {
        const char* name;
        std::vector<LONG> groups;
        SHORT group;
        WORD value;
    };
    // With groups 5 and 3 the answer is 3, because the order of entries in the file decides and
    // not the order of the groups asked. BAD has an Id that reads as -1; asking for group -1 must
    // still not find it, since -1 means no match.
    const Case cases[] = {
        {"on", {5}, 5, 0xFFFE}, {"ON", {4, 3}, 3, 1}, {"On", {5, 3}, 3, 1},
        {"ON", {4}, -1, 0},     {"BAD", {-1}, -1, 0}, {"MAXIMUM", {4}, 4, 1},
    };
    for (const Case& c : cases) {
        WORD value = 99;
        EXPECT_EQ(table_.FindVToken(c.name, c.groups, value), c.group) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST_F(TokensTableTest, MissingDirectoryOrFileGivesEPointer) {
    EXPECT_EQ(table_.Initialize(), E_POINTER) << "no registry value";
    WriteFile("Trees/KvTokens.xml", kTokens);
    // The directory and the file name are simply joined, which gives C:\TreesKvTokens.xml.
    SetDirectory("C:\\Trees");
    EXPECT_EQ(table_.Initialize(), E_POINTER) << "without its trailing separator the name runs on";
    WriteFile("Trees/Bad/KvTokens.xml", "<Tokens><VTokens>");
    SetDirectory("C:\\Trees\\Bad\\");
    EXPECT_EQ(table_.Initialize(), E_POINTER);
}

TEST_F(TokensTableTest, AnEntryWithoutAChildStopsTheRead) {
    // The second entry has no FullName. A stays, C behind it is never reached, and the suffix list
    // is not started although its own entry is complete.
    WriteFile("Trees/KvTokens.xml", "<T><VTokens>" + Entry("VToken", "1", "1", "A", "A") +
                                        "<VToken><Id>1</Id><Value>2</Value><ShortName>B</ShortName></VToken>" +
                                        Entry("VToken", "1", "3", "C", "C") + "</VTokens><SFTokens>" +
                                        Entry("Suffix", "0", "10", "D", "D") + "</SFTokens></T>");
    SetDirectory("C:\\Trees\\");
    EXPECT_EQ(table_.Initialize(), E_POINTER);
    WORD value = 0;
    EXPECT_EQ(table_.FindVToken("A", value), 1) << "what was read before stays";
    EXPECT_EQ(table_.FindVToken("C", value), -1);
    EXPECT_EQ(table_.GetSFTokenCount(), 0) << "the lists after it are not read";
}

TEST_F(TokensTableTest, MissingListsAreEmpty) {
    WriteFile("Trees/KvTokens.xml", "<T/>");
    SetDirectory("C:\\Trees\\");
    EXPECT_EQ(table_.Initialize(), S_OK);
    EXPECT_EQ(table_.GetVTokenCount() + table_.GetDTokenCount() + table_.GetSFTokenCount(), 0);
}

}  // namespace
}  // namespace quor::remote
