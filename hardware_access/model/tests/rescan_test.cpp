// The rescan over a chassis of the test's own: what the six lists hold,
// which objects survive with their state, and what the tree becomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/tests/fake_chassis.h"
#include "platform/com/bstr.h"

using namespace CindralLib;
using fake::raised;

namespace {

using Handles = std::vector<ULONG>;

// The vectors stand in the order of ValidateModuleList's arguments: changed, removed and new
// modules, then the same for units. Cards have no list, so a test sees a new or lost card only
// through CardExist or GetCardCount.
struct Lists {
    Handles changed_modules, removed_modules, new_modules, changed_units, removed_units, new_units;
    bool empty() const {
        return changed_modules.empty() && removed_modules.empty() && new_modules.empty() && changed_units.empty() &&
               removed_units.empty() && new_units.empty();
    }
};

// Takes over the string: the text is copied and the BSTR then freed, so pass only one the caller
// owns, and only once.
std::u16string serial_of(BSTR text) {
    std::u16string result(quor::com::bstr_view(text));
    SysFreeString(text);
    return result;
}

class RescanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Card 0 with units 1 (modules 1, 2) and 2 (module 1), card 1 with unit 1 (module 4).
        Put(0, 0, 0, 15, 0x4001, "CARD-0");
        Put(0, 0, 1, 15, 0x4000, "UNIT-1");
        Put(0, 0, 1, 1, 0x2001, "MOD-11");
        Put(0, 0, 1, 2, 0x2002, "MOD-12");
        Put(0, 0, 2, 15, 0x4000, "UNIT-2");
        Put(0, 0, 2, 1, 0x2001, "MOD-21");
        Put(1, 0, 0, 15, 0x4001, "CARD-1");
        Put(1, 0, 1, 15, 0x4000, "UNIT-3");
        Put(1, 0, 1, 4, 0x2003, "MOD-34");
        // Slot 14 items get no identity here and never show up in the expected module lists, which
        // hold only slots such as 1, 2 and 4.
        for (const BYTE unit : {1, 2}) chassis_.at(0, 0, unit, 14);  // the controllers
        chassis_.at(1, 0, 1, 14);
        // The platform must be set before the first scan; the tree built here is the state that
        // each later Rescan is compared with.
        system_.SetHardwareObject(chassis_.platform());
        system_.BuildInfoList();
    }
    // An item whose scan record and identity agree.
    fake::Item& Put(BYTE c, BYTE l, BYTE u, BYTE s, USHORT id, const char* serial, USHORT version = 1) {
        // An address that already has an item yields that same item, so Put also serves to change
        // one in place.
        fake::Item& item = chassis_.at(c, l, u, s);
        item.identity = fake::Chassis::identity(id, serial);
        item.identity.version = version;
        item.scan.id = id;
        item.scan.version = version;
        // Without the clearing, a shorter serial would keep the tail of the older one: "AB" over
        // "MOD-11" would read "ABD-11".
        std::memset(item.scan.serial, 0, sizeof item.scan.serial);
        std::memcpy(item.scan.serial, serial, std::min(std::strlen(serial), sizeof item.scan.serial));
        return item;
    }
    // Besides filling the lists, the call brings the tree up to date, so a second Rescan over the
    // same chassis finds nothing. Each call starts with six empty lists.
    Lists Rescan() {
        Lists l;
        system_.ValidateModuleList(l.changed_modules, l.removed_modules, l.new_modules, l.changed_units,
                                   l.removed_units, l.new_units);
        return l;
    }

    // Declared before system_ and therefore destroyed after it, so the model can still let go of
    // the platform.
    fake::Chassis chassis_;
    CHaSystem system_;
};

TEST_F(RescanTest, NothingChangedKeepsEveryObjectWithItsState) {
    // A handle packs card, link, unit and slot, one byte each from the top: 0x102 is card 0, link
    // 0, unit 1, slot 2. Slot 15 (0x0F) stands for the unit itself, as in 0x20F.
    CHaModule* module = system_.GetModule(0x102);
    system_.ReserveModule(0x102, RES_STS_IN_USE);
    system_.SetModuleStatus(0x101, MODULE_STS_DEFECTIVE);
    system_.SetUnitDisplayNumber(0x20F, 42);
    EXPECT_TRUE(Rescan().empty());
    EXPECT_EQ(system_.GetModule(0x102), module);
    EXPECT_EQ(module->GetReservationStatus(), RES_STS_IN_USE);
    EXPECT_EQ(system_.GetModule(0x101)->GetModuleStatus(), MODULE_STS_DEFECTIVE);
    EXPECT_EQ(system_.GetUnit(0x20F)->GetDisplayNumber(), 42u);
}

TEST_F(RescanTest, AReplacedModuleIsTheSameObjectReReadAndListedAsChangedOnly) {
    struct Case {
        const char* name;
        USHORT id;
        const char* serial;
        USHORT version;
    };
    // The cases run in turn on one module without a reset, so each rescan compares with what the
    // case before it left in the tree.
    const Case cases[] = {{"serial", 0x2002, "OTHER-12", 1}, {"identity", 0x2009, "MOD-12", 1},
                          {"version", 0x2002, "MOD-12", 5}};
    system_.ReserveModule(0x102, RES_STS_IN_USE);
    CHaModule* module = system_.GetModule(0x102);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(0, 0, 1, 2, c.id, c.serial, c.version);
        const Lists lists = Rescan();
        EXPECT_EQ(lists.changed_modules, Handles{0x102});
        EXPECT_TRUE(lists.removed_modules.empty() && lists.new_modules.empty() && lists.changed_units.empty() &&
                    lists.removed_units.empty() && lists.new_units.empty());
        // Must stop the test on failure, as the lines below read through the old pointer, which is
        // good only while the object survives.
        ASSERT_EQ(system_.GetModule(0x102), module);
        EXPECT_EQ(module->GetReservationStatus(), RES_STS_IN_USE);
        EXPECT_EQ(module->GetModuleId(), c.id);
        EXPECT_EQ(module->GetVersionNumber(), c.version);
        // The serial comes back at its field's length with the padding, so only the expected
        // characters are compared.
        EXPECT_EQ(serial_of(module->GetSerialNumber()).substr(0, std::strlen(c.serial)),
                  std::u16string(c.serial, c.serial + std::strlen(c.serial)));
    }
    // A changed unit likewise.
    Put(1, 0, 1, 15, 0x4000, "UNIT-3B");
    // Card 1, link 0, unit 1, slot 15.
    EXPECT_EQ(Rescan().changed_units, Handles{0x0100010F});
}

TEST_F(RescanTest, SerialsEqualUpToTheirFirstNulAreEqual) {
    fake::Item& item = Put(0, 0, 1, 1, 0x2001, "AB");
    // Put has given scan record and identity the same serial; now the identity alone gets
    // characters behind the NUL. The first rescan sees "MOD-11" become "AB" and reads the module
    // again.
    std::memcpy(item.identity.serial, "AB\0QRS", 6);
    ASSERT_EQ(Rescan().changed_modules, Handles{0x101});
    // The characters after the NUL differ.
    std::memcpy(item.scan.serial, "AB\0ZZZ", 6);
    // A comparison of the whole field would find QRS against ZZZ and report a change.
    EXPECT_TRUE(Rescan().empty());
}

TEST_F(RescanTest, APulledUnitListsItsModulesAndItselfWhileItsCardAndLinkStay) {
    // The slot 14 items of both units stay in the chassis, which shows that a controller entry
    // alone does not keep a unit in the tree.
    chassis_.remove(0, 0, 2, 15);
    chassis_.remove(0, 0, 2, 1);
    chassis_.remove(1, 0, 1, 15);
    chassis_.remove(1, 0, 1, 4);
    const Lists lists = Rescan();
    EXPECT_EQ(lists.removed_modules, (Handles{0x201, 0x01000104}));
    EXPECT_EQ(lists.removed_units, (Handles{0x20F, 0x0100010F}));
    EXPECT_TRUE(lists.changed_modules.empty() && lists.new_units.empty());
    EXPECT_FALSE(system_.UnitExist(0x20F));
    EXPECT_FALSE(system_.ModuleExist(0x01000104));
    EXPECT_TRUE(system_.CardExist(0x0100000F));
    EXPECT_TRUE(system_.LinkExist(0x01000000));
    EXPECT_TRUE(system_.ModuleExist(0x101));
}

TEST_F(RescanTest, NoAddressOrNoHardwareObjectDeletesTheWholeTree) {
    for (const bool hardware : {true, false}) {
        SCOPED_TRACE(hardware);
        // The first round leaves an empty tree, so the second has to set the platform and build
        // everything anew.
        system_.SetHardwareObject(chassis_.platform());
        system_.BuildInfoList();
        // The items are kept aside and put back after the rescan, since the next round scans the
        // same chassis.
        const auto items = chassis_.items;
        if (hardware) {
            chassis_.items.clear();
        } else {
            system_.SetHardwareObject(nullptr);
        }
        // A missing hardware object is no error here: the rescan treats it like a scan without
        // addresses, whereas BuildInfoList raises E_POINTER for it.
        const Lists lists = Rescan();
        chassis_.items = items;
        EXPECT_EQ(lists.removed_modules, (Handles{0x101, 0x102, 0x201, 0x01000104}));
        EXPECT_EQ(lists.removed_units, (Handles{0x10F, 0x20F, 0x0100010F}));
        EXPECT_EQ(system_.GetCardCount(), 0u);
    }
}

TEST_F(RescanTest, NewItemsAreMadeAndAModulesMissingUnitIsMadeWithoutBeingListed) {
    Put(0, 0, 3, 15, 0x4000, "UNIT-4");
    Put(0, 0, 3, 2, 0x2005, "MOD-32");
    // Unit 5 has no entry of its own, so the model must make one to hold this module.
    Put(0, 0, 5, 1, 0x2006, "MOD-51");
    Put(2, 0, 0, 15, 0x4001, "CARD-2");
    const Lists lists = Rescan();
    EXPECT_EQ(lists.new_units, Handles{0x30F});
    // In the component's order.
    EXPECT_EQ(lists.new_modules, (Handles{0x501, 0x302}));
    EXPECT_TRUE(system_.UnitExist(0x50F));
    // The unit made for the module has had no identity to read, hence the id 0.
    EXPECT_EQ(system_.GetUnit(0x50F)->GetUnitId(), 0u);
    EXPECT_TRUE(system_.CardExist(0x0200000F));
    EXPECT_EQ(system_.GetModule(0x302)->GetModuleId(), 0x2005u);
}

TEST_F(RescanTest, VirtualItemsStayOnlyWhileTheComponentReportsThem) {
    // The virtual unit has to exist first, as virtual modules are placed under it.
    ASSERT_NE(system_.AddVirtualUnit(), kMissingHandle);
    ASSERT_EQ(system_.AddVirtualModule(0x77, 3), 0xFFFF0003u);
    CHaModule* module = system_.GetModule(0xFFFF0003);
    // Card 255 with the unit number in the second byte.
    chassis_.at(255, 255, 255, 255);
    chassis_.at(255, 255, 255, 3).scan.id = 0x77;
    Lists lists = Rescan();
    EXPECT_TRUE(lists.removed_modules.empty());
    EXPECT_TRUE(lists.removed_units.empty());
    EXPECT_EQ(system_.GetModule(0xFFFF0003), module);

    chassis_.remove(255, 255, 255, 255);
    chassis_.remove(255, 255, 255, 3);
    lists = Rescan();
    EXPECT_EQ(lists.removed_modules.at(0), 0xFFFF0003u);
    EXPECT_EQ(lists.removed_units, Handles{kVirtualUnitHandle});
    EXPECT_FALSE(system_.UnitExist(kVirtualUnitHandle));
}

TEST_F(RescanTest, AFailingComponentIsRaisedAndWhatWasDoneStays) {
    // Unit 2 changed but cannot be read again; unit 1's module was re-read before.
    Put(0, 0, 1, 1, 0x2001, "MOD-11B");
    Put(0, 0, 2, 15, 0x4000, "UNIT-2B");
    // The failure is bound to this one operation and address, so the module read of unit 1 still
    // succeeds.
    chassis_.fail("GetIdentity 0.0.2.15", E_FAIL);
    EXPECT_EQ(raised([&] { Rescan(); }), E_FAIL);
    EXPECT_EQ(serial_of(system_.GetModule(0x101)->GetSerialNumber()).substr(0, 7), u"MOD-11B");
    // Neither the failed reading nor the raised error takes the changed unit out of the tree.
    EXPECT_TRUE(system_.UnitExist(0x20F));
}

}  // namespace
