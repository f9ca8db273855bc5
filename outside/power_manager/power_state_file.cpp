// The power section of the chassis file: mains, capacity, budgets and
// batteries. A chassis without the section has mains, no battery and the
// default budgets.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "outside/power_manager/platform.h"
#include "platform/com/bstr.h"
#include "platform/xml/parse.h"

namespace quor::outside::power_manager {
namespace {

// 1,048,576 bytes. A larger file is not read and gives the defaults, as a missing one does.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;
// The message in ReadSection spells this number out, as Text's message does with 255, so change
// them together.
constexpr size_t kMaxBatteries = 2;
constexpr size_t kMaxTextBytes = 255;

// Thrown by the readers below and caught in the two public functions. The node is a handle into
// the parsed document, so it must be caught while that document still exists.
struct BadPower {
    pugi::xml_node node;
    std::string reason;
};

[[noreturn]] void Bad(const pugi::xml_node& node, std::string reason) { throw BadPower{node, std::move(reason)}; }

// A missing attribute gives the fallback without a range check. Otherwise the whole text must be a
// decimal number: "12x", " 5" and "+5" are refused.
LONG Number(const pugi::xml_node& node, const char* name, LONG fallback, LONG low = INT32_MIN, LONG high = INT32_MAX) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return fallback;
    const std::string_view text = a.value();
    // Wider than LONG, so that 3000000000 is parsed and then refused by the range test instead of
    // wrapping round.
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        Bad(node, "attribute \"" + std::string(name) + "\" is not a number within " + std::to_string(low) + ".." +
                      std::to_string(high));
    return static_cast<LONG>(value);
}

bool Flag(const pugi::xml_node& node, const char* name, bool fallback) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return fallback;
    const std::string_view text = a.value();
    if (text != "true" && text != "false") Bad(node, "attribute \"" + std::string(name) + "\" is not true or false");
    return text == "true";
}

// A missing attribute reads as an empty text and is no error. The limit counts bytes before the
// conversion to UTF-16, not characters.
std::u16string Text(const pugi::xml_node& node, const char* name) {
    const std::string_view text = node.attribute(name).value();
    if (text.size() > kMaxTextBytes) Bad(node, "attribute \"" + std::string(name) + "\" is longer than 255 bytes");
    return com::to_utf16(text);
}

Battery ReadBatteryNode(const pugi::xml_node& node) {
    Battery b;
    b.present = Flag(node, "present", true);
    b.name = Text(node, "name");
    b.manufacturer = Text(node, "manufacturer");
    b.chemistry = Text(node, "chemistry");
    b.designed = Number(node, "designed", 0, 0);
    b.full = Number(node, "full", 0, 0);
    b.current = Number(node, "current", 0, 0);
    b.state = Number(node, "state", 0);
    return b;
}

void ReadSection(const pugi::xml_node& node, PowerState& state) {
    state.on_line = Flag(node, "mains", true) ? VARIANT_TRUE : VARIANT_FALSE;
    // The fallbacks are the values already in state, so an attribute left out keeps its default.
    state.capacity = Number(node, "capacity", state.capacity, 0, 100);
    state.time_left = Number(node, "time-left", state.time_left, -1);
    state.charger = Number(node, "charger", state.charger, 0);
    // The order is that of the budget array. The upper limit below is the largest SHORT, the type
    // in which the rails' currents are passed.
    const char* rails[] = {"vcc3", "vcc5", "vcc12p", "vcc12n"};
    for (size_t i = 0; i < 4; ++i) state.budget[i] = Number(node, rails[i], state.budget[i], 0, 32767);
    state.vpower_budget = Number(node, "vpower", state.vpower_budget, 0);
    for (const pugi::xml_node& child : node.children("battery")) {
        // Tested before adding, so the third battery is the one refused and its line is the one
        // reported.
        if (state.batteries.size() == kMaxBatteries) Bad(child, "more than two batteries");
        state.batteries.push_back(ReadBatteryNode(child));
    }
}

// Counts from 1 by the line breaks before the offset: with one break ahead of the element the
// answer is 2. A negative offset, meaning the position is unknown, gives 0.
int LineOf(std::string_view bytes, std::ptrdiff_t offset) {
    if (offset < 0) return 0;
    const auto end = bytes.begin() + std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(bytes.size()));
    return 1 + static_cast<int>(std::count(bytes.begin(), end, '\n'));
}

}  // namespace

// S_FALSE means there was no usable file, S_OK that the section was read or is absent, and E_FAIL
// that a value was bad. In each case but a successful read, state holds the defaults.
HRESULT ReadPowerState(const std::string& path, PowerState& state, std::string& reason) {
    state = PowerState{};
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The transport stand-in reports an unreadable chassis; here it has the
    // defaults.
    if (error || size > kMaxFileBytes) return S_FALSE;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    pugi::xml_document doc;
    if (!quor::xml::parse_document(doc, bytes, pugi::parse_default).ok) return S_FALSE;
    const pugi::xml_node node = doc.child("chassis").child("power-manager");
    if (!node) return S_OK;
    try {
        ReadSection(node, state);
    } catch (const BadPower& bad) {
        // Values read before the bad one are thrown away, so a faulty section is never half
        // applied.
        state = PowerState{};
        reason = path + ":" + std::to_string(LineOf(bytes, bad.node.offset_debug())) + ": " + bad.reason;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT ReadBattery(std::string_view xml, Battery& battery, std::string& reason) {
    pugi::xml_document doc;
    const quor::xml::ParseOutcome parsed = quor::xml::parse_document(doc, xml, pugi::parse_default);
    if (!parsed.ok) {
        reason = parsed.reason;
        return E_INVALIDARG;
    }
    try {
        const pugi::xml_node node = doc.child("battery");
        if (!node) Bad(doc.first_child(), "the element is not <battery>");
        // Assigned only once the whole element has been read, so a bad attribute leaves the
        // caller's battery as it was.
        battery = ReadBatteryNode(node);
    } catch (const BadPower& bad) {
        reason = bad.reason;
        return E_INVALIDARG;
    }
    return S_OK;
}

}  // namespace quor::outside::power_manager
