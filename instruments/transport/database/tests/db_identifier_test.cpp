/*
 * Checks the identifiers of objects and data members: a readable text with bracketed attributes,
 * and a compact key in which byte 0xA7 parts owner from name and 0xB6 precedes an attribute's
 * value. The key holds attribute values without their names. A whole key can also be set and is
 * then split back into owner and name, and ordering compares bytes as unsigned.
 */
#include "instruments/transport/database/db_object_identifier.h"

#include <gtest/gtest.h>

#include <set>

#include "instruments/transport/database/db_data_identifier.h"

namespace {

TEST(DbObjectIdentifier, TextAndKeyFollowNameAttributesAndOwner) {
    DbObjectIdentifier id("A", "B");
    id.AddAttribute("x", "1");
    id.AddAttribute("y", "2");
    EXPECT_EQ(id.GetText(), "B[@x='1'][@y='2']");
    // The literal is broken up because a hex escape swallows following hex digits: "\xA7" directly
    // followed by B would be read as one escape.
    EXPECT_EQ(id.GetFullName(), "A\xA7"
                                "B\xB6"
                                "1\xB6"
                                "2");
    EXPECT_EQ(id.GetFullName(), std::string("\x41\xA7\x42\xB6\x31\xB6\x32"));

    id.AddAttribute("x", "3");  // a second x is appended, the first one answers
    EXPECT_EQ(id.GetAttribute("x"), "1");
    EXPECT_EQ(id.GetAttribute("z"), "");
    EXPECT_EQ(id.GetText(), "B[@x='1'][@y='2'][@x='3']");

    id.ClearAttributes();
    EXPECT_EQ(id.GetText(), "B");
    EXPECT_EQ(id.GetFullName(), "A\xA7"
                                "B");

    id.SetName("C");
    id.SetOwnerName("O");
    EXPECT_EQ(id.GetFullName(), "O\xA7"
                                "C");
    EXPECT_EQ(id.GetText(), "C");

    const DbObjectIdentifier copy = id;
    EXPECT_EQ(copy.GetFullName(), id.GetFullName());
    EXPECT_EQ(copy.GetOwnerName(), "O");
}

TEST(DbObjectIdentifier, SetFullKeySplitsOwnerAndNameAndKeepsTheKey) {
    struct Case {
        std::string key, owner, name;
    } cases[] = {
        {"A\xA7"
         "B\xB6"
         "1\xB6"
         "2",
         "A", "B"},
        {"AB\xB6"
         "1",
         "AB\xB6"
         "1",
         "AB"},  // no owner separator: all of it is the owner, the name runs from the start
        {"A\xA7"
         "BC",
         "A", "BC"},
        {"\xA7", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        DbObjectIdentifier id("old", "old");
        id.AddAttribute("a", "v");
        // The old owner, name and attribute must not survive: the key read back is exactly the one
        // given.
        id.SetFullKey(c.key);
        EXPECT_EQ(id.GetFullName(), c.key);
        EXPECT_EQ(id.GetOwnerName(), c.owner) << c.key;
        EXPECT_EQ(id.GetName(), c.name) << c.key;
    }
}

TEST(DbObjectIdentifier, KeysOrderAsUnsignedBytes) {
    const DbObjectIdentifier az("AZ", "B"), a("A", "B");
    EXPECT_TRUE(az < a);  // 'Z' (0x5A) before the separator 0xA7
    EXPECT_FALSE(a < az);
    std::set<DbObjectIdentifier> ordered{a, az, DbObjectIdentifier("A", "A")};
    // Owner AZ sorts ahead of A, against alphabetical order, because the keys are compared with
    // their separators in place.
    EXPECT_EQ(ordered.begin()->GetOwnerName(), "AZ");
}

TEST(DbIdentifier, CopiesKeepTheAttributes) {
    DbIdentifier id("Item");
    EXPECT_EQ(id.GetText(), "Item");
    id.AddAttribute("id", "1");
    const DbIdentifier copy(id);
    EXPECT_EQ(copy.GetText(), "Item[@id='1']");
    EXPECT_EQ(copy.GetAttribute("id"), "1");
    EXPECT_EQ(DbIdentifier().GetText(), "");
}

TEST(DbDataIdentifier, ComparesByName) {
    EXPECT_EQ(DbDataIdentifier("Rate"), DbDataIdentifier("Rate"));
    EXPECT_FALSE(DbDataIdentifier("Rate") == DbDataIdentifier("rate"));
    // 0x42 is below 0xB5 only as unsigned bytes; a signed char would make 0xB5 negative and
    // reverse the order.
    EXPECT_TRUE(DbDataIdentifier("B") < DbDataIdentifier("\xB5"));
}

}  // namespace
