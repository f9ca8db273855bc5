/*
 * Checks how DbTestStructureContainer numbers its nodes, finds them by application and carries
 * them through binary and text records. Tests that need a state which adding nodes cannot easily
 * reach build a binary record by hand and deserialize it, so the numbering checks also lean on
 * binary reading. The rule behind most cases is that a node is added under the number GetNextNumId
 * gives, after which the container moves on to a number that is not taken. The remaining tests
 * cover removal, a refused record and equality.
 */
#include "instruments/transport/database/db_test_structure_container.h"

#include <gtest/gtest.h>

#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/runtime/apf_identifier.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

using Element = DbTestStructureContainer::TestStructElement;
using db_testing::Written;

// The two 0xFFFF values are the parent and the couple, the same value that GetParentId and
// GetCoupleId give for an application that is not found.
Element Node(std::uint16_t num, std::uint8_t app) { return Element(num, 0xFFFF, 0xFFFF, app); }

// A structure read from a binary record of the given numbers and NextNumId.
DbTestStructureContainer Read(const std::vector<std::uint16_t>& nums, std::uint16_t next) {
    // The header is two big-endian 16-bit numbers, the element count and then NextNumId, so three
    // nodes with next 2 start 00 03 00 02.
    std::vector<char> bytes = {static_cast<char>(nums.size() >> 8), static_cast<char>(nums.size()),
                               static_cast<char>(next >> 8), static_cast<char>(next)};
    for (std::uint16_t num : nums) {
        // Seven bytes make an element: the number, four 0xFF bytes for parent and couple, and
        // application 9. Every element shares that application, so lookups by application cannot
        // tell these nodes apart.
        const char element[] = {static_cast<char>(num >> 8), static_cast<char>(num), -1, -1, -1, -1, 9};
        bytes.insert(bytes.end(), std::begin(element), std::end(element));
    }
    DbBinaryStream reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    DbTestStructureContainer structure;
    structure.Deserialize(reader);
    return structure;
}

TEST(DbTestStructureContainer, NodesTakeTheNextNumber) {
    DbTestStructureContainer structure;
    EXPECT_EQ(structure.GetNextNumId(), 1);
    for (std::uint16_t num : {1, 2, 3}) EXPECT_TRUE(structure.Add(Node(num, static_cast<std::uint8_t>(10 + num))));
    EXPECT_EQ(structure.GetNextNumId(), 4);
    // Number 7 is free, but the next number is 4, so the node is refused and nothing is stored.
    EXPECT_FALSE(structure.Add(Node(7, 20)));
    EXPECT_EQ(structure.GetElements().size(), 3u);
    // Three elements of seven bytes; the four header bytes are not counted.
    EXPECT_EQ(structure.GetBinarySize(), 21u);
}

TEST(DbTestStructureContainer, NextNumberSkipsTakenOnes) {
    // The record's NextNumId is taken as it stands, even though node 2 exists. Adding 2 again
    // succeeds, and the next number passes over 3 to reach 4.
    DbTestStructureContainer structure = Read({1, 2, 3}, 2);
    EXPECT_TRUE(structure.Add(Node(2, 5)));
    EXPECT_EQ(structure.GetNextNumId(), 4);

    DbTestStructureContainer wrapping = Read({}, 0xFFFE);
    EXPECT_TRUE(wrapping.Add(Node(0xFFFE, 5)));
    EXPECT_EQ(wrapping.GetNextNumId(), 1) << "0xFFFF and 0 are skipped";
    DbTestStructureContainer one_taken = Read({1}, 0xFFFE);
    EXPECT_TRUE(one_taken.Add(Node(0xFFFE, 5)));
    EXPECT_EQ(one_taken.GetNextNumId(), 2);

    // 1 to `count` with one gap, two before the end: a few elements or
    // many, the add takes the gap and the next number skips the last two.
    for (const std::uint16_t count : {10, 300}) {
        // For 10 the gap is 8: the record holds 1 to 7, 9 and 10, and after 8 is added the next
        // number is 11.
        const std::uint16_t gap = count - 2;
        std::vector<std::uint16_t> nums;
        for (std::uint16_t n = 1; n <= count; ++n)
            if (n != gap) nums.push_back(n);
        DbTestStructureContainer numbered = Read(nums, gap);
        EXPECT_TRUE(numbered.Add(Node(gap, 5))) << count;
        EXPECT_EQ(numbered.GetNextNumId(), count + 1) << count;
    }
}

TEST(DbTestStructureContainer, NoNumberLeft) {
    std::vector<std::uint16_t> all;
    for (std::uint32_t n = 1; n <= 0xFFFE; ++n) all.push_back(static_cast<std::uint16_t>(n));
    // With 1 to 0xFFFE all present, even the node that matches NextNumId is refused.
    DbTestStructureContainer full = Read(all, 7);
    EXPECT_FALSE(full.Add(Node(7, 5)));
    EXPECT_EQ(full.GetElements().size(), 0xFFFEu);

    // Dropping 0xFFFE leaves one free number. Taking it leaves NextNumId at 0xFFFF, which then
    // cannot itself be added.
    all.pop_back();
    DbTestStructureContainer last_free = Read(all, 0xFFFE);
    EXPECT_TRUE(last_free.Add(Node(0xFFFE, 5)));
    EXPECT_EQ(last_free.GetNextNumId(), 0xFFFF);
    EXPECT_FALSE(last_free.Add(Node(0xFFFF, 6)));
}

TEST(DbTestStructureContainer, RemoveAndLookups) {
    DbTestStructureContainer structure;
    structure.Remove(5);
    EXPECT_EQ(structure.GetNextNumId(), 1);
    structure.Add(Element(1, 0xFFFF, 0xFFFF, 5));
    // The arguments are number, parent, couple and application. Couple 3 does not exist in the
    // structure, and the later lookup still returns it.
    structure.Add(Element(2, 1, 3, 6));
    EXPECT_EQ(structure.GetNumId(6), 2);
    EXPECT_EQ(structure.GetParentId(6), 1);
    EXPECT_EQ(structure.GetCoupleId(6), 3);
    EXPECT_EQ(structure.GetAppId(1), 5);
    EXPECT_EQ(structure.GetNumId(7), 0xFFFF);
    EXPECT_EQ(structure.GetParentId(7), 0xFFFF);
    EXPECT_EQ(structure.GetCoupleId(7), 0xFFFF);
    EXPECT_EQ(structure.GetAppId(9), 0xFF);
    EXPECT_EQ(structure.Find(7), nullptr);
    ASSERT_NE(structure.Find(6), nullptr);
    EXPECT_EQ(structure.Find(6)->NumId, 2);
    EXPECT_TRUE(structure.ContainsApplication(ApfIdentifier("Six", 6)));
    EXPECT_FALSE(structure.ContainsApplication(ApfIdentifier("Seven", 7)));

    structure.Remove(9);
    EXPECT_EQ(structure.GetElements().size(), 2u);
    // Remove takes an application, not a node number: 5 and 6 are the applications of nodes 1 and
    // 2.
    structure.Remove(5);
    structure.Remove(6);
    EXPECT_TRUE(structure.GetElements().empty());
    EXPECT_EQ(structure.GetNextNumId(), 3) << "removing the last node keeps the number";
    // Only a removal that finds the structure already empty sets the next number back to 1.
    structure.Remove(6);
    EXPECT_EQ(structure.GetNextNumId(), 1);
}

TEST(DbTestStructureContainer, RecordInBothForms) {
    DbTestStructureContainer structure;
    structure.Add(Element(1, 0xFFFF, 0xFFFF, 5));
    Written<DbBinaryStream> binary;
    structure.Serialize(binary.writer);
    EXPECT_EQ(db_testing::Hex(binary.writer), "00 01 00 02 00 01 FF FF FF FF 05");

    Written<DbTextStream> text;
    structure.Serialize(text.writer);
    EXPECT_EQ(db_testing::Text(text.writer),
              "<TestStructure><Count>1</Count><NextNumId>2</NextNumId><NumId>1</NumId><ParentId>65535</ParentId>"
              "<CoupleId>65535</CoupleId><AppId>5</AppId></TestStructure>");
    // The target starts with other nodes and another next number, so equality shows that reading
    // replaces both.
    DbTestStructureContainer read = Read({4, 5, 6}, 9);
    DbTextStream reader = text.Reader();
    read.Deserialize(reader);
    EXPECT_TRUE(read == structure);
}

TEST(DbTestStructureContainer, CountBeyondThePayloadIsRefused) {
    // The count of 3 asks for 21 bytes of elements where 7 follow. The record's NextNumId of 2
    // must not be kept either.
    std::vector<char> bytes = db_testing::Bytes({0x00, 0x03, 0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x05});
    DbBinaryStream reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    DbTestStructureContainer structure;
    EXPECT_THROW(structure.Deserialize(reader), ExceptionUnexpectedFailure);
    EXPECT_TRUE(structure.GetElements().empty());
    EXPECT_EQ(structure.GetNextNumId(), 1);
}

TEST(DbTestStructureContainer, AssignmentAndEquality) {
    DbTestStructureContainer a = Read({1, 2}, 3);
    DbTestStructureContainer b;
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);
    DbTestStructureContainer c = Read({1, 2}, 4);
    EXPECT_FALSE(a == c) << "NextNumId counts";
}

}  // namespace
