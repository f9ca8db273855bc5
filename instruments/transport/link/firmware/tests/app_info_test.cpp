/*
 * Tests the application-information header's checks and fields, and the table sector that chains
 * such headers. Entries come from MakeHeader with a matching CRC and are then damaged, cut or
 * joined, so that a case fails for one known reason. The table tests compare both the length in
 * bytes and the order of types, which Types reads by walking the chain.
 */
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/link/firmware/app_info_header.h"
#include "instruments/transport/link/firmware/app_info_table_sector.h"
#include "instruments/transport/link/firmware/tests/image_fixture.h"

namespace {

using image_testing::Bytes;
using image_testing::HeaderFields;
using image_testing::MakeHeader;

AppInfoCheckResult CheckOf(const Bytes& entry) {
    AppInfoHeader header(entry.data(), entry.size(), true);
    header.Check();
    return header.CheckResult();
}

Bytes Join(std::initializer_list<Bytes> entries) {
    Bytes joined;
    for (const Bytes& entry : entries) joined.insert(joined.end(), entry.begin(), entry.end());
    return joined;
}

std::vector<std::uint32_t> Types(const AppInfoTableSector& table) {
    std::vector<std::uint32_t> types;
    // Entries are 256 or 324 bytes long, so the walk advances by the entry's own size and not by a
    // fixed step.
    for (std::size_t at = 0; at < table.Length();) {
        AppInfoHeader header(table.Bytes().data() + at, table.Length() - at, true);
        types.push_back(header.AppType());
        at += header.EntrySize();
    }
    return types;
}

TEST(AppInfoHeader, ChecksInOrder) {
    Bytes entry = MakeHeader({});
    EXPECT_EQ(CheckOf(entry), AppInfoNoError);
    struct Case {
        std::size_t byte;
        AppInfoCheckResult result;
    };
    // A flip in bytes 0 to 8 breaks the CRC as well, yet the magic or length error is expected:
    // those checks come first. Byte 239 is the last one under the CRC; 240 and 251 lie between it
    // and the stored CRC.
    const Case cases[] = {{0, AppInfoInvalidMagic1}, {4, AppInfoInvalidMagic2}, {8, AppInfoInvalidLength},
                          {100, AppInfoInvalidCrc},  {239, AppInfoInvalidCrc},  {240, AppInfoNoError},
                          {251, AppInfoNoError}};
    for (const Case& c : cases) {
        Bytes changed = entry;
        changed[c.byte] ^= 0x01;
        EXPECT_EQ(CheckOf(changed), c.result) << "byte " << c.byte;
    }
    // MakeHeader seals the entry after setting the type, so the CRC is right and the type is the
    // one thing refused.
    EXPECT_EQ(CheckOf(MakeHeader({.type = 10})), AppInfoInvalidAppType);
    EXPECT_STREQ(AppInfoCheckText(AppInfoInvalidAppType), "Invalid apptype");
    EXPECT_EQ(CheckOf(Bytes(entry.begin(), entry.begin() + 255)), AppInfoInvalidLength) << "too short";
    Bytes extended = MakeHeader({.flags = 0x02});
    // 300 bytes would hold a plain entry of 256, but flag 0x02 demands 324.
    EXPECT_EQ(CheckOf(Bytes(extended.begin(), extended.begin() + 300)), AppInfoInvalidLength);
    EXPECT_STREQ(AppTypeName(5), "Permanent storage");
}

TEST(AppInfoHeader, FieldsInHostOrder) {
    const Bytes entry = MakeHeader({.type = 4, .relocation = 0x00840000, .version = {7, 8, 9, 10}});
    AppInfoHeader header(entry.data(), entry.size(), true);
    EXPECT_EQ(header.AppType(), 4u);
    // Without flag 0x01 the top bits of the address are dropped: 0x00840000 loses bit 23 and reads
    // 0x00040000. The full entry below keeps it.
    EXPECT_EQ(header.RelocationAddress(), 0x040000u);
    EXPECT_EQ(header.VersionPart(1), 7);
    EXPECT_EQ(header.VersionPart(4), 10);
    EXPECT_EQ(header.EntrySize(), 256u);
    const Bytes full = MakeHeader({.relocation = 0x00840000, .flags = 0x01});
    EXPECT_EQ(AppInfoHeader(full.data(), full.size(), true).RelocationAddress(), 0x00840000u);
    AppInfoHeader raw(entry.data(), entry.size(), false);
    EXPECT_EQ(raw.AppType(), 4u) << "an unconverted view reads the same";
    EXPECT_TRUE(raw.SameVersion(header));
    const Bytes other = MakeHeader({.version = {7, 8, 9, 11}});
    EXPECT_FALSE(AppInfoHeader(other.data(), other.size(), true).SameVersion(header));
}

TEST(AppInfoTableSector, ChainsValidEntriesOnly) {
    const Bytes erased(131072, 0xFF);
    AppInfoTableSector empty(erased.data(), erased.size());
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.Find(0), nullptr);

    Bytes bad = MakeHeader({.type = 4});
    // Byte 20 is under the CRC and the entry is not sealed again, so the chain must end before it,
    // although a valid type 5 follows.
    bad[20] ^= 1;
    const Bytes chain = Join({MakeHeader({.type = 0}), MakeHeader({.type = 1, .flags = 0x02}), MakeHeader({.type = 2}),
                              bad, MakeHeader({.type = 5})});
    AppInfoTableSector table(chain.data(), chain.size());
    EXPECT_EQ(table.Length(), 256u + 324u + 256u);
    // Type 2 starts behind the plain and the extended entry: 256 + 324 = 580.
    EXPECT_EQ(table.Find(2), table.Bytes().data() + 580) << "after an extended entry";
    EXPECT_EQ(table.Find(5), nullptr) << "nothing after the bad entry";
    const Bytes cut = Join({MakeHeader({.type = 0}), Bytes(100, 0)});
    EXPECT_EQ(AppInfoTableSector(cut.data(), cut.size()).Length(), 256u) << "an entry that does not fit ends it";
}

TEST(AppInfoTableSector, ReplacedTypesMoveToTheEndAndTheLastRemovalEmpties) {
    const Bytes chain = Join({MakeHeader({.type = 0}), MakeHeader({.type = 1}), MakeHeader({.type = 2})});
    AppInfoTableSector table(chain.data(), chain.size());
    const Bytes newer = MakeHeader({.type = 1, .flags = 0x02, .version = {2, 0, 0, 0}});
    // The old 256-byte entry of type 1 goes and the 324-byte one is appended, leaving two plain
    // entries and one extended.
    EXPECT_EQ(table.AddOrReplace(newer.data(), newer.size()).size(), 256u * 2 + 324u);
    EXPECT_EQ(Types(table), (std::vector<std::uint32_t>{0, 2, 1}));
    const Bytes added = MakeHeader({.type = 7});
    table.AddOrReplace(added.data(), added.size());
    EXPECT_EQ(Types(table), (std::vector<std::uint32_t>{0, 2, 1, 7}));

    const Bytes absent = MakeHeader({.type = 9});
    // Removing a type the table lacks changes nothing and still returns the table's bytes.
    ASSERT_NE(table.Remove(absent.data(), absent.size()), nullptr);
    EXPECT_EQ(Types(table), (std::vector<std::uint32_t>{0, 2, 1, 7}));
    ASSERT_NE(table.Remove(newer.data(), newer.size()), nullptr);
    EXPECT_EQ(Types(table), (std::vector<std::uint32_t>{0, 2, 7}));

    const Bytes one = MakeHeader({.type = 3});
    AppInfoTableSector single(one.data(), one.size());
    // Null means that the table has become empty, so a caller must not take it for a missing type.
    EXPECT_EQ(single.Remove(one.data(), one.size()), nullptr);
    EXPECT_EQ(single.Length(), 0u);
    AppInfoTableSector fresh(nullptr, 0);
    EXPECT_EQ(fresh.AddOrReplace(one.data(), one.size()).size(), 256u);
}

}  // namespace
