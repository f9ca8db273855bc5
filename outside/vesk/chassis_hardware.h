#pragma once
// What the chassis file says of the hardware behind the platform: one entry
// per hardware address that the transport stand-in serves, and the embedded
// controller.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/wintypes.h"

namespace quor::outside::vesk {

inline constexpr std::size_t kOptionBytes = 113;
inline constexpr std::size_t kSerialBytes = 10;

// The identity of an entry or a board: what its identity record holds (and,
// for an entry, its scan record: identity number, version, serial).
struct HardwareIdentity {
    USHORT id = 0;
    USHORT version = 0;
    std::string serial;  // at most kSerialBytes characters
    std::array<BYTE, kOptionBytes> options{};
};

struct HardwareBoard {
    BYTE group = 0;     // 0 or 1
    BYTE position = 1;  // 1 to 8
    HardwareIdentity identity;
    bool unreadable = false;
};

// The host interface of a module on the platform transport: its FIFOs and
// status registers behave as the module's, and the frames it is sent go as
// datagrams to the module peer at `peer` (an IPv4 address, port 1024), whose
// datagrams come back framed into the receive FIFO.
// The module's firmware flash behind the host interface's command mailbox:
// its CFI bytes (the geometry follows from them; unnamed words take the
// module's own), its busy times, and the file that keeps its content.
struct HardwareFlash {
    std::string file;           // a Windows path in the machine root; empty: memory only
    std::map<BYTE, BYTE> cfi;   // by word address 0 to 0x3C
    std::uint32_t erase_ms = 0;  // per sector erase
    std::uint32_t program_us = 0;  // per programmed word
};

struct HardwareHostInterface {
    std::string peer;             // empty: frames are taken and go nowhere
    std::map<BYTE, BYTE> config;  // configuration bytes; the others read 0
    // EEPROM records by (device, page).
    std::map<std::pair<ULONG, BYTE>, std::array<BYTE, 128>> records;
    std::optional<HardwareFlash> flash;
};

struct HardwareEntry {
    std::array<BYTE, 4> address{};  // card, link, unit, slot
    HardwareIdentity identity;
    bool unreadable = false;
    BYTE kind = 0;
    std::vector<HardwareBoard> boards;
    std::map<BYTE, BYTE> registers;  // initial values; the others read 0
    // Listed and reachable only while the backplane is powered.
    bool behind_backplane = false;
    std::optional<HardwareHostInterface> host_interface;
};

struct EmbeddedController {
    std::array<BYTE, 2> version{};
    // The value each getter answers, by method name ("_STA", "LAZG", ...).
    std::map<std::string, LONG> values;
};

struct ChassisHardware {
    std::vector<HardwareEntry> entries;  // in the file's order
    bool has_backplane = false;
    std::optional<EmbeddedController> embedded_controller;
};

// The controller whose register 0 powers the backplane (3 on, 0 off).
inline constexpr std::array<BYTE, 4> kBackplaneController{1, 0, 1, 14};
inline constexpr BYTE kBackplaneOn = 3;

// The getters of the embedded controller, and the setter that sets each.
struct EcMethod {
    const char* getter;
    const char* setter;  // null for none
};
inline constexpr EcMethod kEcMethods[] = {{"_STA", nullptr}, {"BACG", "BACS"}, {"CONG", "CONS"}, {"LAZG", "LAZS"},
                                          {"CHAG", "CHAS"},  {"CHAR", nullptr}, {"BATG", nullptr}};

}  // namespace quor::outside::vesk
