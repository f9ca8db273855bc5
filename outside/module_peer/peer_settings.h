#pragma once
// The simulated module's settings file (data/ModulePeer.xml): the login
// word the peer accepts, the session id of its open reply and the body of
// its update of "ModInv§ModuleInventoryInternal" (hex).
#include <cstdint>
#include <string>
#include <vector>

class ModulePeer;

struct ModulePeerSettings {
    std::string loginWord;
    std::uint8_t sessionId = 0;
    std::vector<std::uint8_t> inventory;
};

// Raises std::runtime_error naming the file when it does not load, is no
// peer configuration, or lacks or spoils one of the three (naming which).
ModulePeerSettings ReadModulePeerSettings(const std::string& file);
void ApplyModulePeerSettings(ModulePeer& peer, const ModulePeerSettings& settings);
void ApplyModulePeerSettings(ModulePeer& peer, const std::string& file);
