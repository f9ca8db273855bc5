/*
 * Reads a peer's settings from XML and hands them to the peer. Reading checks the file in stages,
 * from loading through the root and the required elements to each value, and throws at the first
 * stage that fails, so a returned ModulePeerSettings has passed them all. The overload taking a
 * file name reads before it touches the peer, which a bad file therefore leaves as it was.
 */
#include "outside/module_peer/peer_settings.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "outside/module_peer/module_peer.h"

namespace {

constexpr const char* kElements[] = {"LoginWord", "SessionId", "Inventory"};

// "00 4D 61": bytes of two hexadecimal digits, one space apart.
bool IsHex(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool separator = i % 3 == 2;
        if (separator ? text[i] != ' ' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    // A remainder of 1 means half a byte at the end: "00 4D" has 5 characters and passes, "00 4"
    // has 4 and fails. Empty text passes too.
    return text.size() % 3 != 1;
}

}  // namespace

ModulePeerSettings ReadModulePeerSettings(const std::string& file) {
    pugi::xml_document document;
    if (const pugi::xml_parse_result loaded = document.load_file(file.c_str()); !loaded)
        throw std::runtime_error(file + " did not load: " + loaded.description());
    const pugi::xml_node settings = document.child("ModulePeer");
    if (!settings)
        throw std::runtime_error(file + " is not a module peer configuration: it has no <ModulePeer> element");
    // Gathers the absent elements so that one exception names them together.
    std::string missing;
    for (const char* element : kElements)
        if (!settings.child(element)) missing += std::string(missing.empty() ? "" : ", ") + "<" + element + ">";
    if (!missing.empty()) throw std::runtime_error(file + ": <ModulePeer> has no " + missing);
    const std::string word = settings.child_value("LoginWord");
    if (word.empty()) throw std::runtime_error(file + ": <LoginWord> is empty");
    const std::string id = settings.child_value("SessionId");
    if (id.size() != 1 || !std::isdigit(static_cast<unsigned char>(id[0])))
        throw std::runtime_error(file + ": <SessionId> \"" + id + "\" is not a session id from 0 to 9");
    const std::string inventory = settings.child_value("Inventory");
    if (!IsHex(inventory))
        throw std::runtime_error(file + ": <Inventory> is not bytes in hexadecimal, one space apart");
    // The check above left exactly one digit, so '7' - '0' gives 7.
    return {word, static_cast<std::uint8_t>(id[0] - '0'), ModulePeer::FromHex(inventory)};
}

void ApplyModulePeerSettings(ModulePeer& peer, const ModulePeerSettings& settings) {
    peer.SetLoginWord(settings.loginWord);
    peer.SetOpenReply(3, settings.sessionId);
    peer.SetBody("ModInv\xA7ModuleInventoryInternal", settings.inventory);
}

void ApplyModulePeerSettings(ModulePeer& peer, const std::string& file) {
    ApplyModulePeerSettings(peer, ReadModulePeerSettings(file));
}
