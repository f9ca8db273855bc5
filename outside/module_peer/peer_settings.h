#pragma once
// The simulated module's settings file (data/ModulePeer.xml): the login
// word the peer accepts, the session id of its open reply and the body of
// its update of "ModInv§ModuleInventoryInternal" (hex).
#include <string>

class ModulePeer;

// Raises std::runtime_error naming the file when it does not load.
void ApplyModulePeerSettings(ModulePeer& peer, const std::string& file);
