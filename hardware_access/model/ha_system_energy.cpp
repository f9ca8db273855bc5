// Power budgets of the portable platform: the calls into its power manager,
// the module power budget file "ModuleMinPower.xml" and the reservations
// that the service makes for the older modules, which do not reserve their
// own power.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/report_error/report_error.h"
#include "hardware_access/model/dorvik_access.h"
#include "hardware_access/model/ha_system.h"
#include "platform/com/activation.h"
#include "platform/com/ccomvariant.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "platform/xml/dom.h"

using namespace hardware_access;

namespace {

constexpr char kSettingsKey[] = "SOFTWARE\\QUOR\\Hardware Access\\1.0";
constexpr char kFileName[] = "ModuleMinPower.xml";
constexpr DWORD kPathBuffer = 260;
// "No registry key exist to find the power information file."
constexpr HRESULT kNoPowerFileKey = static_cast<HRESULT>(0xC0049002);

// Calls `call` on the power manager's interface I; nothing without a
// power manager. A failing answer is raised with the manager's error object.
template <class I, class Call>
void CallPowerManager(PowerMng::IPowerMngInfo* manager, Call call) {
    if (!manager) return;
    const CComPtr<I> target = QueryOptional<I>(manager);
    if (!target) RaiseMissing();
    Check(call(target.p), target, I::iid);
}

// ---- the budget file --------------------------------------------------------------

// The folder that "ConfigPath" names, as it stands (its type unchecked).
std::string ReadConfigPath() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        QuorReportError::RaiseError(kNoPowerFileKey);
    char buffer[kPathBuffer] = {};
    DWORD size = sizeof buffer;
    const LONG read = RegQueryValueExA(key, "ConfigPath", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) QuorReportError::RaiseError(kNoPowerFileKey);
    return std::string(buffer, strnlen(buffer, std::min<size_t>(size, sizeof buffer)));
}

void CheckDom(HRESULT hr, IUnknown* object, REFIID iid) { Check(hr, object, iid); }

CComPtr<IXMLDOMDocument> LoadDocument(const std::string& path) {
    CComPtr<IClassFactory> factory;
    CComPtr<IXMLDOMDocument> document;
    if (FAILED(quor::xml::GetDOMClassObject(CLSID_DOMDocumentVersionIndependent, IClassFactory::iid,
                                            reinterpret_cast<void**>(&factory))) ||
        FAILED(factory->CreateInstance(nullptr, IXMLDOMDocument::iid, reinterpret_cast<void**>(&document))) ||
        !document) {
        RaiseMissing();
    }
    CheckDom(document->put_async(VARIANT_FALSE), document, IXMLDOMDocument::iid);
    CComVariant source(CComBSTR(quor::win::to_utf16(path).c_str()));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // Whether it loaded shows in the document element.
    CheckDom(document->load(source, &loaded), document, IXMLDOMDocument::iid);
    return document;
}

std::string Trimmed(const std::u16string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && text[first] < 0x80 && std::isspace(int(text[first]))) ++first;
    while (last > first && text[last - 1] < 0x80 && std::isspace(int(text[last - 1]))) --last;
    std::string narrow;
    for (size_t i = first; i < last; ++i) {
        // Only ASCII can make a number.
        if (text[i] >= 0x80) return "?";
        narrow.push_back(char(text[i]));
    }
    return narrow;
}

// The whole text as a number of the base, or none.
std::optional<long long> Number(const std::string& text, int base) {
    std::string digits = text;
    if (base == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    if (digits.empty() || (base == 16 && !std::isxdigit(static_cast<unsigned char>(digits[0])))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(digits.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || (base == 16 && value > 0xFFFFFFFFLL)) return std::nullopt;
    return value;
}

// The text of the child element `name` as a number; a missing element or
// a text that is no number fails the reading with E_POINTER.
long long ChildNumber(IXMLDOMNode* entry, const char16_t* name, int base) {
    CComPtr<IXMLDOMNode> child;
    CheckDom(entry->selectSingleNode(CComBSTR(name), &child), entry, IXMLDOMNode::iid);
    if (!child) RaiseMissing();
    CComBSTR text;
    CheckDom(child->get_text(&text), child, IXMLDOMNode::iid);
    const std::optional<long long> value =
        Number(Trimmed(text.m_str ? std::u16string(text.m_str) : std::u16string()), base);
    if (!value) RaiseMissing();
    return *value;
}

SHORT Current(IXMLDOMNode* entry, const char16_t* name) { return SHORT(USHORT(ChildNumber(entry, name, 10) & 0xFFFF)); }

}  // namespace

// ---- the power manager's operations ------------------------------------------------------

void CHaSystem::ReservePower(USHORT module_id, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) {
    CallPowerManager<PowerMng::IPowerMngEnergy>(
        power_manager_, [&](auto* energy) { return energy->Reserve(module_id, vcc3, vcc5, vcc12p, vcc12n); });
}

void CHaSystem::ReleasePower(USHORT module_id, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) {
    CallPowerManager<PowerMng::IPowerMngEnergy>(
        power_manager_, [&](auto* energy) { return energy->Release(module_id, vcc3, vcc5, vcc12p, vcc12n); });
}

LONG CHaSystem::CreateModuleEnergy(LONG card, LONG link, LONG unit, LONG slot, LONG slot_count) {
    LONG account = 0;
    CallPowerManager<PowerMng::IPowerMngModuleEnergy>(power_manager_, [&](auto* energy) {
        return energy->OpenAccount(card, link, unit, slot, slot_count, &account);
    });
    return account;
}

void CHaSystem::SetModulePowerThreshold(LONG id, LONG watts) {
    CallPowerManager<PowerMng::IPowerMngModuleEnergy>(power_manager_,
                                                      [&](auto* energy) { return energy->SetThreshold(id, watts); });
}

void CHaSystem::ReserveModulePower(LONG id, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) {
    CallPowerManager<PowerMng::IPowerMngModuleEnergy>(
        power_manager_, [&](auto* energy) { return energy->Reserve(id, vcc3, vcc5, vcc12p, vcc12n); });
}

void CHaSystem::ReleaseModulePower(LONG id, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) {
    CallPowerManager<PowerMng::IPowerMngModuleEnergy>(
        power_manager_, [&](auto* energy) { return energy->Release(id, vcc3, vcc5, vcc12p, vcc12n); });
}

void CHaSystem::DeleteModuleEnergy(LONG id) {
    CallPowerManager<PowerMng::IPowerMngModuleEnergy>(power_manager_,
                                                      [&](auto* energy) { return energy->CloseAccount(id); });
}

void CHaSystem::ReserveVPower(USHORT module_id, LONG power) {
    CallPowerManager<PowerMng::IPowerMngVPower>(power_manager_,
                                                [&](auto* vpower) { return vpower->Reserve(module_id, power); });
}

void CHaSystem::ReleaseVPower(USHORT module_id, LONG power) {
    CallPowerManager<PowerMng::IPowerMngVPower>(power_manager_,
                                                [&](auto* vpower) { return vpower->Release(module_id, power); });
}

// ---- the budget file and the older modules ------------------------------------------------

void CHaSystem::LoadModuleMinPower() {
    // The folder ends with its backslash: nothing is put between.
    const CComPtr<IXMLDOMDocument> document = LoadDocument(ReadConfigPath() + kFileName);
    CComPtr<IXMLDOMElement> root;
    CheckDom(document->get_documentElement(&root), document, IXMLDOMDocument::iid);
    if (!root) RaiseMissing();
    CComPtr<IXMLDOMNodeList> entries;
    CheckDom(root->selectNodes(CComBSTR(u"Modules//Module"), &entries), root, IXMLDOMNode::iid);
    if (!entries) RaiseMissing();
    LONG count = 0;
    CheckDom(entries->get_length(&count), entries, IXMLDOMNodeList::iid);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IXMLDOMNode> entry;
        CheckDom(entries->nextNode(&entry), entries, IXMLDOMNodeList::iid);
        if (!entry) RaiseMissing();
        const auto id = LONG(ULONG(ChildNumber(entry, u"Id", 16) & 0xFFFFFFFF));
        const RailCurrents currents{Current(entry, u"Min_plus_3_3"), Current(entry, u"Min_plus_5"),
                                    Current(entry, u"Min_plus_12"), Current(entry, u"Min_minus_12")};
        module_min_power_.emplace(id, currents);
    }
}

void CHaSystem::ReservePowerOldModule() {
    // What an earlier connection booked and no disconnection gave back.
    ReleasePowerOldModule();
    ForEachModule([&](const CHaModule& module) {
        const auto listed = module_min_power_.find(LONG(module.GetModuleId()));
        if (listed == module_min_power_.end()) return;
        const auto id = USHORT(module.GetModuleId() & 0xFFFF);
        const RailCurrents& c = listed->second;
        ReservePower(id, c.vcc3, c.vcc5, c.vcc12p, c.vcc12n);
        old_module_reservations_.push_back({id, c});
    });
}

void CHaSystem::ReleasePowerOldModule() noexcept {
    for (const OldModuleReservation& held : old_module_reservations_) {
        try {
            const RailCurrents& c = held.currents;
            ReleasePower(held.module_id, c.vcc3, c.vcc5, c.vcc12p, c.vcc12n);
        } catch (...) {
            // The power manager keeps what it refuses to give back.
        }
    }
    old_module_reservations_.clear();
}

bool CHaSystem::HoldsOldModulePower(USHORT module_id) const {
    for (const OldModuleReservation& held : old_module_reservations_)
        if (held.module_id == module_id) return true;
    return false;
}
