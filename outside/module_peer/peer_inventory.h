#pragma once
// What the module announces of its transceivers: its inventory body (as
// data/ModulePeer.xml gives it) with one SFP per speed text, and the
// update that tells the host, as a module does when an SFP is swapped.
#include <cstdint>
#include <string>
#include <vector>

class ModulePeer;

inline constexpr char kModulePeerInventoryKey[] = "ModInv\xA7ModuleInventoryInternal";

// `inventory` with its SFP list replaced: one record per speed, in order,
// each the first record's copy (or an empty one) with that Speed text.
// Raises the database's exception for a body that does not decode.
std::vector<std::uint8_t> InventoryWithSfpSpeeds(const std::vector<std::uint8_t>& inventory,
                                                 const std::vector<std::string>& speeds);
// The peer answers `inventory` from now on and sends it as an update;
// false when it could not be sent.
bool AnnounceInventory(ModulePeer& peer, const std::vector<std::uint8_t>& inventory);
