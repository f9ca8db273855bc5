// The chassis description file of the stand-ins.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "outside/vesk/platform_stand_in.h"
#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/xml/parse.h"

namespace quor::outside::vesk {
namespace {

// The limits are inclusive: a file of exactly 1048576 bytes still passes, as does a text of 255
// bytes.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxModules = 256;
constexpr size_t kMaxUnits = 16;
constexpr size_t kMaxTextBytes = 255;
constexpr size_t kMaxEntries = 4096;

// A fault of the file: where, why, and the result it gives.
struct BadChassis {
    // The node is a handle into the parsed document, not a copy. The catching functions declare
    // the document outside their try block, so it still exists when they turn the node into a line
    // number.
    pugi::xml_node node;
    std::string reason;
    HRESULT result = E_FAIL;
};

// Leaves the nested readers by exception, so they need no result codes of their own. LoadChassis
// and ReadHardwareEntry catch it; the first passes `result` on, the second gives E_INVALIDARG
// whatever was asked for here.
[[noreturn]] void Bad(const pugi::xml_node& node, std::string reason, HRESULT result = E_FAIL) {
    throw BadChassis{node, std::move(reason), result};
}

std::string Quoted(const char* name) { return std::string("\"") + name + "\""; }

// An absent optional attribute leaves `out` as it was and gives false. A present but empty one is
// stored and gives true, even when required, so callers that need content test for emptiness
// themselves. The length limit counts the bytes before the conversion to UTF-16.
bool Text(const pugi::xml_node& node, const char* name, std::u16string& out, bool required) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) {
        if (required) Bad(node, "missing attribute " + Quoted(name));
        return false;
    }
    const std::string_view value = a.value();
    if (value.size() > kMaxTextBytes) Bad(node, "attribute " + Quoted(name) + " is longer than 255 bytes");
    out = quor::com::to_utf16(value);
    return true;
}

// A whole number within [low, high], decimal or (with 0x) hexadecimal.
long long ParseNumber(const pugi::xml_node& node, const char* what, std::string_view text, long long low,
                      long long high) {
    int base = 10;
    std::string_view digits = text;
    // The sign comes off before the prefix is looked for, so that negative hexadecimal works:
    // "-0x1F" becomes "0x1F", then "1F" in base 16, which is 31, and ends as -31. A leading zero
    // alone does not mean octal: "010" is ten.
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    long long value = 0;
    // One sign at most: from_chars would take a second one after the first.
    const bool signed_digits = !digits.empty() && (digits.front() == '-' || digits.front() == '+');
    // from_chars stops quietly at the first character it cannot use, so the end position must be
    // compared too: "12a" would otherwise pass as 12. A number too large for long long comes back
    // as an error and is reported as not a number.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || signed_digits || error != std::errc() || end != digits.data() + digits.size())
        Bad(node, std::string(what) + " \"" + std::string(text) + "\" is not a number");
    if (negative) value = -value;
    if (value < low || value > high)
        Bad(node, std::string(what) + " " + std::string(text) + " is outside " + std::to_string(low) + ".." +
                      std::to_string(high));
    return value;
}

// The attribute's number, or `fallback` when it is absent.
long long Number(const pugi::xml_node& node, const char* name, long long low, long long high,
                 std::optional<long long> fallback = std::nullopt) {
    // Only absence brings in the fallback, which is returned without the range check. An attribute
    // that is present but empty goes on to ParseNumber and is refused there.
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) {
        if (!fallback) Bad(node, "missing attribute " + Quoted(name));
        return *fallback;
    }
    return ParseNumber(node, (std::string("attribute ") + Quoted(name)).c_str(), a.value(), low, high);
}

// Unlike Number, this treats an empty attribute like an absent one, because pugixml gives an empty
// string as the value of a missing attribute. The comparison is case-sensitive, so "True" is
// refused.
bool Flag(const pugi::xml_node& node, const char* name, bool fallback) {
    const std::string_view value = node.attribute(name).value();
    if (value.empty()) return fallback;
    if (value != "true" && value != "false") Bad(node, "attribute " + Quoted(name) + " is neither true nor false");
    return value == "true";
}

void ReadInstrument(const pugi::xml_node& node, ChassisInstrument& d) {
    Text(node, "name", d.name, true);
    d.identifier = static_cast<LONG>(Number(node, "identifier", INT32_MIN, INT32_MAX));
    // The flags pass their current value as the fallback, so an absent attribute keeps the default
    // that ChassisInstrument was built with.
    d.mono = Flag(node, "mono", d.mono);
    d.exec_adapter = Flag(node, "adapter", d.exec_adapter);
    Text(node, "classid", d.class_id, true);
    if (d.class_id.empty()) Bad(node, "attribute \"classid\" is empty");
    d.enable = Flag(node, "enable", d.enable);
    Text(node, "options", d.options, false);
}

void ReadModule(const pugi::xml_node& node, ChassisModule& m) {
    m.logical_number = static_cast<LONG>(Number(node, "logical", INT32_MIN, INT32_MAX));
    Text(node, "address", m.physical_address, true);
    if (m.physical_address.empty()) Bad(node, "attribute \"address\" is empty");
    Text(node, "name", m.user_given_name, false);
    // A module without an instrument element is valid and leaves the optional empty. child()
    // returns the first match, so further instrument elements are not looked at.
    const pugi::xml_node instrument = node.child("instrument");
    if (!instrument) return;
    m.instrument.emplace();
    ReadInstrument(instrument, *m.instrument);
}

void ReadUnit(const pugi::xml_node& node, ChassisUnit& u) {
    u.type = static_cast<LONG>(Number(node, "type", INT32_MIN, INT32_MAX));
    Text(node, "serial", u.serial_number, true);
}

// ---- hardware records --------------------------------------------------------

std::vector<std::string_view> Words(std::string_view text, char separator) {
    // Empty words are dropped, so runs of separators count as one, and an empty text gives an
    // empty list. The words are views into `text` and must not outlive it.
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const auto end = text.find(separator);
        const std::string_view word = text.substr(0, end);
        if (!word.empty()) words.push_back(word);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return words;
}

// "card.link.unit.slot", each 0 to 255.
std::array<BYTE, 4> ReadAddress(const pugi::xml_node& node) {
    if (!node.attribute("address")) Bad(node, "missing attribute \"address\"");
    const char* text = node.attribute("address").value();
    const auto parts = Words(text, '.');
    if (parts.size() != 4 || std::count(text, text + std::strlen(text), '.') != 3)
        Bad(node, std::string("address \"") + text + "\" is not card.link.unit.slot");
    std::array<BYTE, 4> address{};
    for (size_t i = 0; i < 4; ++i)
        address[i] = static_cast<BYTE>(ParseNumber(node, "attribute \"address\": byte", parts[i], 0, 255));
    return address;
}

// "index=value ..." pairs into `bytes`, indices below `size`.
template <class Store>
void ReadPairs(const pugi::xml_node& node, const char* name, long long size, Store store) {
    // An absent attribute yields no words, so nothing is stored. With "3=0x10 5=7" the callback
    // receives (3, 16) and then (5, 7). Pairs are stored in written order; with the callbacks used
    // here, a repeated index keeps its last value.
    for (std::string_view pair : Words(node.attribute(name).value(), ' ')) {
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos)
            Bad(node, "attribute " + Quoted(name) + ": \"" + std::string(pair) + "\" is not index=value");
        const std::string where = "attribute " + Quoted(name) + ": ";
        const auto index = ParseNumber(node, (where + "index").c_str(), pair.substr(0, equals), 0, size - 1);
        const auto value = ParseNumber(node, (where + "value").c_str(), pair.substr(equals + 1), 0, 255);
        store(static_cast<std::size_t>(index), static_cast<BYTE>(value));
    }
}

void ReadIdentity(const pugi::xml_node& node, HardwareIdentity& identity) {
    identity.id = static_cast<USHORT>(Number(node, "id", 0, 0xFFFF, 0));
    identity.version = static_cast<USHORT>(Number(node, "version", 0, 0xFFFF, 0));
    identity.serial = node.attribute("serial").value();
    // The two comparisons refuse bytes above 0x7F whether char is signed or not: signed, they are
    // negative and fall below 0x20; unsigned, they exceed 0x7E.
    if (identity.serial.size() > kSerialBytes ||
        std::any_of(identity.serial.begin(), identity.serial.end(), [](char c) { return c < 0x20 || c > 0x7E; }))
        Bad(node, "serial \"" + identity.serial + "\" is not at most 10 ASCII characters");
    ReadPairs(node, "options", kOptionBytes, [&](std::size_t i, BYTE v) { identity.options[i] = v; });
}

void ReadBoard(const pugi::xml_node& node, HardwareBoard& board) {
    board.group = static_cast<BYTE>(Number(node, "group", 0, 1));
    board.position = static_cast<BYTE>(Number(node, "position", 1, 8));
    ReadIdentity(node, board.identity);
    board.unreadable = Flag(node, "unreadable", false);
}

// 128 bytes as hex digits, blanks between them allowed.
std::array<BYTE, 128> ReadRecordBytes(const pugi::xml_node& node) {
    std::array<BYTE, 128> bytes{};
    std::size_t count = 0;
    // Holds the first digit of a byte until its second arrives; -1 means none is pending. For
    // "4F", 4 is kept, then F is folded to f, found at 15, and 4 << 4 | 15 gives 0x4F. Blanks are
    // skipped before this state is touched, so one may even stand between the two digits.
    int high = -1;
    for (const char c : std::string_view(node.attribute("bytes").value())) {
        if (c == ' ') continue;
        const char* digits = "0123456789abcdef";
        const char* found = std::strchr(digits, c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        // strchr also matches the terminating zero of `digits`, hence the test of `c` itself. The
        // count test refuses a further digit once 128 bytes are filled, before anything is written
        // past the array.
        if (!c || !found || count == bytes.size()) Bad(node, "attribute \"bytes\" is not 128 hex bytes");
        if (high < 0) {
            high = static_cast<int>(found - digits);
        } else {
            bytes[count++] = static_cast<BYTE>(high << 4 | (found - digits));
            high = -1;
        }
    }
    // Catches what the loop cannot see: too few bytes, an absent attribute, or a last digit
    // without its partner.
    if (count != bytes.size() || high >= 0) Bad(node, "attribute \"bytes\" is not 128 hex bytes");
    return bytes;
}

void ReadFlash(const pugi::xml_node& node, HardwareFlash& flash) {
    flash.file = node.attribute("file").value();
    if (flash.file.size() > kMaxTextBytes) Bad(node, "attribute \"file\" is longer than 255 bytes");
    // The size 0x3D admits the indices 0 to 60.
    ReadPairs(node, "cfi", 0x3D, [&](std::size_t i, BYTE v) { flash.cfi[static_cast<BYTE>(i)] = v; });
    flash.erase_ms = static_cast<std::uint32_t>(Number(node, "erase-ms", 0, 600000, 0));
    flash.program_us = static_cast<std::uint32_t>(Number(node, "program-us", 0, 1000000, 0));
}

void ReadHostInterface(const pugi::xml_node& node, HardwareHostInterface& host) {
    host.peer = node.attribute("peer").value();
    if (host.peer.size() > 15) Bad(node, "attribute \"peer\" is no IPv4 address");
    ReadPairs(node, "config", 256, [&](std::size_t i, BYTE v) { host.config[static_cast<BYTE>(i)] = v; });
    for (const pugi::xml_node& child : node.children("record")) {
        const auto device = static_cast<ULONG>(Number(child, "device", 0, UINT32_MAX));
        const auto page = static_cast<BYTE>(Number(child, "page", 0, 255));
        // emplace does not overwrite an existing key and reports that in `second`, which is how a
        // repeated device and page pair is noticed.
        if (!host.records.emplace(std::pair{device, page}, ReadRecordBytes(child)).second)
            Bad(child, "a second record of that device and page");
    }
    if (const pugi::xml_node flash = node.child("flash")) ReadFlash(flash, host.flash.emplace());
}

void ReadEntry(const pugi::xml_node& node, bool behind_backplane, HardwareEntry& entry) {
    entry.address = ReadAddress(node);
    ReadIdentity(node, entry.identity);
    entry.unreadable = Flag(node, "unreadable", false);
    entry.kind = static_cast<BYTE>(Number(node, "kind", 0, 255, 0));
    ReadPairs(node, "registers", 256, [&](std::size_t r, BYTE v) { entry.registers[static_cast<BYTE>(r)] = v; });
    entry.behind_backplane = behind_backplane;
    std::set<int> places;
    for (const pugi::xml_node& child : node.children("board")) {
        HardwareBoard board;
        ReadBoard(child, board);
        // Positions run from 1 to 8, below 16, so each group and position pair has its own key:
        // group 0, position 3 gives 3, and group 1, position 3 gives 19.
        if (!places.insert(board.group * 16 + board.position).second) Bad(child, "a second board at that position");
        entry.boards.push_back(board);
    }
    if (const pugi::xml_node host = node.child("host-interface")) ReadHostInterface(host, entry.host_interface.emplace());
}

void ReadEmbeddedController(const pugi::xml_node& node, EmbeddedController& ec) {
    const auto version = Words(node.attribute("version").value(), '.');
    if (version.size() != 2) Bad(node, "attribute \"version\" is not major.minor");
    for (size_t i = 0; i < 2; ++i)
        ec.version[i] = static_cast<BYTE>(ParseNumber(node, "attribute \"version\": byte", version[i], 0, 255));
    // The range joins the signed and unsigned 32-bit ranges, so a value can be written either way:
    // 0xFFFFFFFF is accepted and stored as -1. An absent attribute gives 0.
    for (const EcMethod& method : kEcMethods)
        ec.values[method.getter] = static_cast<LONG>(Number(node, method.getter, INT32_MIN, UINT32_MAX, 0));
}

void ReadHardware(const pugi::xml_node& root, ChassisHardware& hardware) {
    const pugi::xml_node node = root.child("hardware");
    if (!node) return;
    // One set serves the entries on both sides of the backplane, so an address may occur once in
    // the whole hardware element.
    std::set<std::array<BYTE, 4>> addresses;
    auto add = [&](const pugi::xml_node& child, bool behind) {
        if (hardware.entries.size() == kMaxEntries) Bad(child, "more than 4096 entries", E_INVALIDARG);
        HardwareEntry entry;
        ReadEntry(child, behind, entry);
        if (!addresses.insert(entry.address).second) Bad(child, "a second entry of that address");
        hardware.entries.push_back(std::move(entry));
    };
    for (const pugi::xml_node& child : node.children()) {
        const std::string_view name = child.name();
        if (name == "entry") {
            add(child, false);
        } else if (name == "backplane") {
            if (hardware.has_backplane) Bad(child, "a second backplane");
            hardware.has_backplane = true;
            for (const pugi::xml_node& behind : child.children("entry")) add(behind, true);
        } else if (name == "embedded-controller") {
            if (hardware.embedded_controller) Bad(child, "a second embedded controller");
            ReadEmbeddedController(child, hardware.embedded_controller.emplace());
        } else if (child.type() == pugi::node_element) {
            Bad(child, "unknown element <" + std::string(name) + ">");
        }
    }
    if (!hardware.has_backplane) return;
    // Looked up after the whole element has been read, so the controller's entry may stand after
    // the backplane in the file. An entry of that address behind the backplane does not count.
    const auto controller = std::find_if(hardware.entries.begin(), hardware.entries.end(), [](const HardwareEntry& e) {
        return e.address == kBackplaneController;
    });
    if (controller == hardware.entries.end() || controller->behind_backplane)
        Bad(node.child("backplane"), "a backplane needs the entry 1.0.1.14 in front of it");
}

Chassis ReadChassis(const pugi::xml_document& doc) {
    const pugi::xml_node root = doc.child("chassis");
    if (!root) Bad(doc.first_child(), "the top element is not <chassis>");
    Chassis read;
    for (const pugi::xml_node& node : root.children("module")) {
        if (read.modules.size() == kMaxModules) Bad(node, "more than 256 modules", E_INVALIDARG);
        ReadModule(node, read.modules.emplace_back());
    }
    for (const pugi::xml_node& node : root.children("unit")) {
        if (read.units.size() == kMaxUnits) Bad(node, "more than 16 units", E_INVALIDARG);
        ReadUnit(node, read.units.emplace_back());
    }
    if (const pugi::xml_node option = root.child("option")) read.option_enabled = Flag(option, "enabled", false);
    ReadHardware(root, read.hardware);
    return read;
}

int LineOf(std::string_view bytes, std::ptrdiff_t offset) {
    if (offset < 0) return 0;
    const auto end = bytes.begin() + std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(bytes.size()));
    return 1 + static_cast<int>(std::count(bytes.begin(), end, '\n'));
}

HRESULT Fail(std::string* reason, const std::string& path, int line, const std::string& why, HRESULT result) {
    if (reason) *reason = path + ":" + std::to_string(line) + ": " + why;
    return result;
}

}  // namespace

// Checks the size, reads, parses, then walks the document. ReadChassis fills a local object that
// is assigned after it returns, so a refused file leaves the caller's chassis unchanged. `reason`
// may be null and is written only on failure.
HRESULT LoadChassis(const std::string& path, Chassis* chassis, std::string* reason) {
    if (!chassis) return E_POINTER;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return Fail(reason, path, 0, "the file cannot be read", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    if (size > kMaxFileBytes) return Fail(reason, path, 0, "the file is larger than 1 MiB", E_INVALIDARG);
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file whose size could be read may still fail to open; that sets the fail state without end
    // of file and is reported here.
    if (!file && !file.eof()) return Fail(reason, path, 0, "the file cannot be read", E_FAIL);
    pugi::xml_document doc;
    const quor::xml::ParseOutcome parsed = quor::xml::parse_document(doc, bytes, pugi::parse_default);
    if (!parsed.ok) return Fail(reason, path, parsed.line, parsed.reason, E_FAIL);
    try {
        *chassis = ReadChassis(doc);
    } catch (const BadChassis& bad) {
        return Fail(reason, path, LineOf(bytes, bad.node.offset_debug()), bad.reason, bad.result);
    }
    return S_OK;
}

// Reads a single entry outside a chassis file, by the same rules as the file's own entries. It is
// taken as standing in front of the backplane, and its address is not compared with other entries.
// `entry` is assigned only after the whole element has been read.
HRESULT ReadHardwareEntry(std::string_view xml, HardwareEntry* entry, std::string* reason) {
    if (!entry) return E_POINTER;
    pugi::xml_document doc;
    const quor::xml::ParseOutcome parsed = quor::xml::parse_document(doc, xml, pugi::parse_default);
    if (!parsed.ok) return Fail(reason, "entry", parsed.line, parsed.reason, E_INVALIDARG);
    try {
        const pugi::xml_node node = doc.child("entry");
        if (!node) Bad(doc.first_child(), "the element is not <entry>");
        HardwareEntry read;
        ReadEntry(node, false, read);
        *entry = std::move(read);
    } catch (const BadChassis& bad) {
        return Fail(reason, "entry", LineOf(xml, bad.node.offset_debug()), bad.reason, E_INVALIDARG);
    }
    return S_OK;
}

std::string DemoChassisPath() { return std::string(QUOR_DATA_DIR) + "/DemoChassis.xml"; }

}  // namespace quor::outside::vesk
