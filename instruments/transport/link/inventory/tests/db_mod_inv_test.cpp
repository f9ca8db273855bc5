/*
 * Checks the inventory's records and its database object without starting an application: equality
 * field by field, the order of the written members, a binary round trip and copying. Fill puts one
 * record into each of five lists, TextOfInventory writes the object as text, and ExpectInOrder
 * searches that text. The second constructor argument chooses the form under test, false for the
 * module's object and true for the host's local one.
 */
#include "instruments/transport/link/inventory/db_mod_inv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_text_stream.h"

namespace {

const SfpDeviceContainer kSfp("Carrowen", "1", "Vendor", "PN-1", "SN-1", "A", "LC", "STM-16", "SR", "1310", "SM");
const ModuleDescriptionContainer kModule("Carrowen", "1.0", "SN-42", std::uint32_t{20260101});

std::string TextOfInventory(DbModInv& inventory) {
    std::vector<char> buffer(16384, '\0');
    DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    inventory.Serialize(stream);
    // The length comes from the stream, so the zeros that fill the rest of the buffer stay out of
    // the string.
    return {buffer.data(), stream.GetSize()};
}

// The positions of `names` in `text`, which must come in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& names) {
    std::size_t from = 0;
    for (const std::string& name : names) {
        // Each search starts behind the last match: a five-letter name found at 10 moves the start
        // to 15. A name listed twice must therefore occur twice.
        const std::size_t at = text.find(name, from);
        // A failure ends this helper but not the calling test; without the return, the next start
        // would be computed from npos.
        ASSERT_NE(at, std::string::npos) << name << " after " << from << " in " << text;
        from = at + name.size();
    }
}

void Fill(DbModInv& inventory) {
    inventory.GetModuleDescriptionList().SetValue(ListContainer<ModuleDescriptionContainer>{kModule});
    inventory.GetSfpDeviceList().SetValue(ListContainer<SfpDeviceContainer>{kSfp});
    inventory.GetSoftwarePackageList().SetValue(ListContainer<SoftwarePackageContainer>{SoftwarePackageContainer("Firmware", "2.3")});
    inventory.GetBoardRevisionList().SetValue(ListContainer<SoftwarePackageContainer>{SoftwarePackageContainer("Main", "1.2")});
    inventory.GetDdrDeviceList().SetValue(ListContainer<DeviceContainer>{DeviceContainer("Carrowen", "DDR-1", "SN-7", "B")});
}

}  // namespace

TEST(InventoryRecords, DifferInAnyOneField) {
    for (std::size_t field = 0; field < SfpDeviceContainer::kFields; ++field) {
        SfpDeviceContainer other = kSfp;
        // Each pass starts from a fresh copy and changes one field, for example "1" to "1x", so a
        // comparison that leaves out a field fails with that field's index.
        other.SetText(field, other.Text(field) + "x");
        EXPECT_FALSE(other == kSfp) << field;
    }
    ModuleDescriptionContainer later = kModule;
    // Only the last argument differs, and only by one.
    later.Set("Carrowen", "1.0", "SN-42", std::uint32_t{20260102});
    EXPECT_FALSE(later == kModule);
    EXPECT_TRUE(ModuleDescriptionContainer(kModule) == kModule);
    EXPECT_GT(SfpDeviceContainer().GetBinarySize(), DeviceContainer().GetBinarySize());
    EXPECT_GT(DeviceContainer().GetBinarySize(), SoftwarePackageContainer().GetBinarySize());
}

TEST(DbModInv, TheInternalObjectTravelsInMemberNameOrderAndComesBackEqual) {
    DbModInv internal(DbObjectIdentifier("ModInv", "ModuleInventoryInternal"), false);
    Fill(internal);
    // Fill sets the module description first, yet the board revisions must be written first: the
    // order belongs to the form and not to the assignments.
    ExpectInOrder(TextOfInventory(internal), {"State", "BoardRevisionList", "DdrDeviceList", "ModuleDescriptionList",
                                              "SfpDeviceList", "SoftwarePackageList"});
    std::vector<std::uint8_t> buffer(4096);
    DbBinaryStream out(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    internal.Serialize(out);
    DbModInv copy(DbObjectIdentifier("ModInv", "ModuleInventoryInternal"), false);
    // The reader gets the written size instead of the 4096 bytes of the buffer, so it cannot run
    // on into unused space unnoticed.
    DbBinaryStream in(buffer.data(), out.GetSize());
    copy.Deserialize(in);
    EXPECT_TRUE(copy.GetSfpDeviceList().GetValue() == internal.GetSfpDeviceList().GetValue());
    EXPECT_TRUE(copy.GetModuleDescriptionList().GetValue() == internal.GetModuleDescriptionList().GetValue());
    EXPECT_TRUE(copy.GetDdrDeviceList().GetValue() == internal.GetDdrDeviceList().GetValue());
}

TEST(DbModInv, TheLocalTextFormPresentsBothHardwareOptionsEvenEmpty) {
    for (const bool filled : {true, false}) {
        DbModInv local(DbObjectIdentifier("ModInv", "ModuleInventory"), true);
        if (filled) Fill(local);
        const std::string text = TextOfInventory(local);
        // The second DeviceType and the plain DeviceList are searched for behind "NG Extended
        // Memory", so the SFP option's DeviceType and the end of "SfpDeviceList" cannot satisfy
        // them.
        ExpectInOrder(text, {"State", "ModuleDescriptionList", "SoftwarePackageList", "BoardRevisionList",
                             "HardwareOptionList", "Size", "SFP", "DeviceType", "SfpDeviceList",
                             "NG Extended Memory", "DeviceType", "DeviceList"});
        EXPECT_EQ(text.find("DdrDeviceList"), std::string::npos) << "the memory list is under DeviceList";
        // This search begins at the top again. The package list is written before the board list,
        // so a "SoftwarePackage" found after "BoardRevisionList" is a board's entry.
        if (filled) ExpectInOrder(text, {"BoardRevisionList", "SoftwarePackage", "Name", "Main", "Version"});
    }
}

TEST(DbModInv, CopyMembersTakesStateNameAndList) {
    DbModInv from(DbObjectIdentifier("ModInv", "ModuleInventoryInternal"), false);
    Fill(from);
    // The state is set on the source alone, so finding it in the target below shows that
    // CopyMembers carries states as well as values.
    from.SetAllStates(ObjectStateReadOnly);
    DbModInv to(DbObjectIdentifier("ModInv", "ModuleInventory"), true);
    to.CopyMembers(from);
    // Copying an object onto itself must leave it intact; the checks below look at the result
    // after both copies.
    to.CopyMembers(to);
    EXPECT_EQ(to.GetSfpDeviceList().GetState(), static_cast<std::uint32_t>(ObjectStateReadOnly));
    EXPECT_TRUE(to.GetBoardRevisionList().GetValue() == from.GetBoardRevisionList().GetValue());
}
