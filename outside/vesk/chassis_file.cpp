// The chassis description file of the platform stand-in.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "outside/vesk/platform_stand_in.h"
#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/xml/parse.h"

namespace quor::outside::vesk {
namespace {

constexpr std::uintmax_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxModules = 256;
constexpr size_t kMaxUnits = 16;
constexpr size_t kMaxTextBytes = 255;

bool Text(const pugi::xml_node& node, const char* name, std::u16string& out, bool required) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return !required;
    const std::string_view value = a.value();
    if (value.size() > kMaxTextBytes) return false;
    out = quor::com::to_utf16(value);
    return true;
}

bool Number(const pugi::xml_node& node, const char* name, LONG& out) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return false;
    char* end = nullptr;
    const long long value = std::strtoll(a.value(), &end, 10);
    if (end == a.value() || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<LONG>(value);
    return true;
}

bool Flag(const pugi::xml_node& node, const char* name, bool& out) {
    const std::string_view value = node.attribute(name).value();
    if (value.empty()) return true;  // keeps the default
    if (value != "true" && value != "false") return false;
    out = value == "true";
    return true;
}

bool ReadInstrument(const pugi::xml_node& node, ChassisInstrument& d) {
    return Text(node, "name", d.name, true) && Number(node, "identifier", d.identifier) && Flag(node, "mono", d.mono) &&
           Flag(node, "adapter", d.exec_adapter) && Text(node, "classid", d.class_id, true) && !d.class_id.empty() &&
           Flag(node, "enable", d.enable);
}

bool ReadModule(const pugi::xml_node& node, ChassisModule& m) {
    if (!Number(node, "logical", m.logical_number) || !Text(node, "address", m.physical_address, true) ||
        m.physical_address.empty() || !Text(node, "name", m.user_given_name, false))
        return false;
    const pugi::xml_node instrument = node.child("instrument");
    if (!instrument) return true;
    m.instrument.emplace();
    return ReadInstrument(instrument, *m.instrument);
}

bool ReadUnit(const pugi::xml_node& node, ChassisUnit& u) {
    return Number(node, "type", u.type) && Text(node, "serial", u.serial_number, true);
}

bool ReadOption(const pugi::xml_node& root, bool& enabled) {
    const pugi::xml_node option = root.child("option");
    return !option || Flag(option, "enabled", enabled);
}

}  // namespace

HRESULT LoadChassis(const std::string& path, Chassis* chassis) {
    if (!chassis) return E_POINTER;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (size > kMaxFileBytes) return E_INVALIDARG;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file && !file.eof()) return E_FAIL;
    pugi::xml_document doc;
    if (!quor::xml::parse_document(doc, bytes, pugi::parse_default).ok) return E_FAIL;
    const pugi::xml_node root = doc.child("chassis");
    if (!root) return E_FAIL;
    Chassis read;
    for (const pugi::xml_node& node : root.children("module")) {
        if (read.modules.size() == kMaxModules) return E_INVALIDARG;
        ChassisModule module;
        if (!ReadModule(node, module)) return E_FAIL;
        read.modules.push_back(std::move(module));
    }
    for (const pugi::xml_node& node : root.children("unit")) {
        if (read.units.size() == kMaxUnits) return E_INVALIDARG;
        ChassisUnit unit;
        if (!ReadUnit(node, unit)) return E_FAIL;
        read.units.push_back(std::move(unit));
    }
    if (!ReadOption(root, read.option_enabled)) return E_FAIL;
    *chassis = std::move(read);
    return S_OK;
}

std::string DemoChassisPath() { return std::string(QUOR_DATA_DIR) + "/DemoChassis.xml"; }

}  // namespace quor::outside::vesk
