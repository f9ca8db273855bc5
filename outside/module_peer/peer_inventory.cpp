/*
 * Swaps the SFP list inside a serialized inventory body and announces a body through the peer. The
 * bytes are decoded into a database object, its list is replaced and the object is serialized
 * again, so whatever else it decoded is written back with it. Announcing stores the body under the
 * inventory key before sending the same bytes.
 */
#include "outside/module_peer/peer_inventory.h"

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "outside/module_peer/module_peer.h"

std::vector<std::uint8_t> InventoryWithSfpSpeeds(const std::vector<std::uint8_t>& inventory,
                                                 const std::vector<std::string>& speeds) {
    DbModInv decoded(DbObjectIdentifier("ModInv", "ModuleInventoryInternal"), false);
    std::vector<std::uint8_t> in(inventory);
    DbBinaryStream read(in.data(), static_cast<std::uint32_t>(in.size()));
    decoded.Deserialize(read);
    const auto& present = decoded.GetSfpDeviceList().GetValue().GetList();
    const SfpDeviceContainer model = present.empty() ? SfpDeviceContainer() : present.front();
    ListContainer<SfpDeviceContainer> sfps;
    for (const std::string& speed : speeds) {
        sfps.GetList().push_back(model);
        sfps.GetList().back().SetText(SfpDeviceFields::Speed, speed);
    }
    decoded.GetSfpDeviceList().SetValue(sfps);
    // Sized ahead of the write and cut to the written length after it: a 1000 byte body with two
    // speeds gets 1000 + 512 * 3 = 2536 bytes.
    std::vector<std::uint8_t> out(in.size() + 512 * (speeds.size() + 1));
    DbBinaryStream write(out.data(), static_cast<std::uint32_t>(out.size()));
    decoded.Serialize(write);
    out.resize(write.GetSize());
    return out;
}

bool AnnounceInventory(ModulePeer& peer, const std::vector<std::uint8_t>& inventory) {
    peer.SetBody(kModulePeerInventoryKey, inventory);
    return peer.Send(ModulePeer::Update, kModulePeerInventoryKey, inventory);
}
