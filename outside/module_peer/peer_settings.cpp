#include "outside/module_peer/peer_settings.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "outside/module_peer/module_peer.h"

void ApplyModulePeerSettings(ModulePeer& peer, const std::string& file) {
    pugi::xml_document document;
    if (const pugi::xml_parse_result loaded = document.load_file(file.c_str()); !loaded)
        throw std::runtime_error(file + " did not load: " + loaded.description());
    const pugi::xml_node settings = document.child("ModulePeer");
    peer.SetLoginWord(settings.child_value("LoginWord"));
    peer.SetOpenReply(3, static_cast<std::uint8_t>(std::atoi(settings.child_value("SessionId"))));
    peer.SetBody("ModInv\xA7ModuleInventoryInternal", ModulePeer::FromHex(settings.child_value("Inventory")));
}
