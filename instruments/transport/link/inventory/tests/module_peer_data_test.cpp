// The peer program's inventory in data/ModulePeer.xml decodes into the
// records it stands for.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "outside/module_peer/module_peer.h"

namespace {

// Builds by hand the content that the hex body in ModulePeer.xml stands for. The test compares
// serialized bytes exactly, so a changed text, number or entry order here needs the same change in
// the data file.
void FillPeerInventory(DbModInv& inventory) {
    inventory.GetModuleDescriptionList().SetValue(ListContainer<ModuleDescriptionContainer>{
        ModuleDescriptionContainer("Carrowen", "1.0", "SN-0001", std::uint32_t{20260101})});
    inventory.GetSfpDeviceList().SetValue(ListContainer<SfpDeviceContainer>{SfpDeviceContainer(
        "Carrowen", "1", "Vendor", "SFP-2G5", "SN-0002", "A", "LC", "STM-16", "SR", "1310", "SM")});
    inventory.GetSoftwarePackageList().SetValue(ListContainer<SoftwarePackageContainer>{
        SoftwarePackageContainer("Dunlark", "1.0"), SoftwarePackageContainer("Fenmarl", "1.0")});
    inventory.GetBoardRevisionList().SetValue(
        ListContainer<SoftwarePackageContainer>{SoftwarePackageContainer("Main", "1.0")});
    inventory.GetDdrDeviceList().SetValue(
        ListContainer<DeviceContainer>{DeviceContainer("Carrowen", "DDR-1", "SN-0003", "A")});
}

}  // namespace

// Works in both directions: the expected records are serialized and compared with the file's
// bytes, then those bytes are read into a second object.
TEST(ModulePeerData, TheInventoryBodyDecodesThroughDbModInv) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file((std::string(QUOR_DATA_DIR) + "/ModulePeer.xml").c_str()));
    const pugi::xml_node peer = document.child("ModulePeer");
    EXPECT_STREQ(peer.child_value("LoginWord"), "Borel");
    EXPECT_STREQ(peer.child_value("SessionId"), "0");
    std::vector<std::uint8_t> body = ModulePeer::FromHex(peer.child_value("Inventory"));
    DbModInv expected(DbObjectIdentifier("ModInv", "ModuleInventoryInternal"), false);
    FillPeerInventory(expected);
    // Scratch space larger than the body. It is cut to the size the stream reports, so that unused
    // zero bytes do not enter the comparison.
    std::vector<std::uint8_t> written(4096);
    DbBinaryStream out(written.data(), static_cast<std::uint32_t>(written.size()));
    expected.Serialize(out);
    written.resize(out.GetSize());
    // Compared as hex text, so a mismatch prints legibly. The assertion stops the test before a
    // body that differs is decoded.
    ASSERT_EQ(ModulePeer::ToHex(body), ModulePeer::ToHex(written));
    // Starts without the expected content, so what is checked below must have come from the bytes.
    DbModInv decoded(DbObjectIdentifier("ModInv", "ModuleInventoryInternal"), false);
    DbBinaryStream in(body.data(), static_cast<std::uint32_t>(body.size()));
    decoded.Deserialize(in);
    EXPECT_TRUE(decoded.GetSoftwarePackageList().GetValue() == expected.GetSoftwarePackageList().GetValue());
    EXPECT_EQ(decoded.GetModuleDescriptionList().GetValue().GetList().at(0).Text(ModuleDescriptionFields::Name),
              "Carrowen");
}
