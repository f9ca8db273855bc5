/*
 * Checks how a handle is split, composed, turned into a hardware address and classified. A real
 * handle holds card, link, unit and slot from the high byte down, and the address has them
 * reversed: 0x0102030F becomes 0x0F030201. With 255 as card the handle is virtual: one byte serves
 * as both link and unit, and the slot takes 16 bits, of which the address keeps the low eight, so
 * 0xFF071234 becomes 0x340707FF.
 */
#include "hardware_access/model/handle.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    ULONG handle;
    HandleParts parts;
    ULONG address;
};

TEST(Handle, SplitsRealAndVirtualHandlesAndGivesTheirHardwareAddress) {
    const SplitCase cases[] = {
        {0xFFFF0003, {255, 255, 255, 3}, 0x03FFFFFF},
        {0x0102030F, {1, 2, 3, 15}, 0x0F030201},
        {0xFFFFFFFF, {255, 255, 255, 0xFFFF}, 0xFFFFFFFF},
        {0x000001FE, {0, 0, 1, 254}, 0xFE010000},
        {0xFF071234, {255, 7, 7, 0x1234}, 0x340707FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        const HandleParts p = SplitHandle(c.handle);
        EXPECT_EQ(p.card, c.parts.card);
        EXPECT_EQ(p.link, c.parts.link);
        EXPECT_EQ(p.unit, c.parts.unit);
        EXPECT_EQ(p.slot, c.parts.slot);
        EXPECT_EQ(HardwareAddress(c.handle), c.address);
    }
}

// The link 7 of the first handle is lost; splitting the result gives the unit's 255 back as link.
TEST(Handle, ComposesRealHandlesAndVirtualOnesWithoutTheirLink) {
    EXPECT_EQ(MakeHandle(255, 7, 255, 3), 0xFFFF0003u);
    EXPECT_EQ(MakeHandle(255, 0, 255, 0xFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(MakeHandle(1, 2, 3, 15), 0x0102030Fu);
    EXPECT_EQ(UnitObjectAddress(0x0102030F, kControllerSlot), 0x0E030201u);
}

TEST(Handle, ClassifiesAddressesBySlot) {
    EXPECT_EQ(KindOfAddress(0, 0, 15), AddressKind::Card);
    EXPECT_EQ(KindOfAddress(0, 1, 15), AddressKind::Unit);
    EXPECT_EQ(KindOfAddress(1, 0, 15), AddressKind::Unit);
    EXPECT_EQ(KindOfAddress(0, 0, 254), AddressKind::Unit);
    EXPECT_EQ(KindOfAddress(0, 1, 14), AddressKind::Controller);
    EXPECT_EQ(KindOfAddress(0, 1, 0), AddressKind::Module);
}

}  // namespace
