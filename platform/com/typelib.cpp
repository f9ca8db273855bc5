/*
 * Keeps the process-wide table of type library descriptions, turns them into ITypeLib objects, and
 * reads and writes their registry entries. A module announces its description when it loads and
 * withdraws it on unload; lookups by GUID or version then search that table under one mutex. A
 * request by LIBID goes from the registry to a version key, to a module path, to loading that
 * module if its description is not announced yet, and finally to OpenTypeLibrary, which hands out
 * one shared object per announced description. Since the mutex is not recursive, steps that take
 * it again run only after an earlier holder has let go.
 */
#include "platform/com/typelib.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/com/guid_text.h"
#include "platform/com/inproc_server.h"
#include "platform/com/registry_text.h"
#include "platform/com/typelib_object.h"
#include "platform/win/registry.h"

namespace quor::com {
namespace {

// Only ASCII letters are folded; other bytes must match exactly. The size test comes first because
// std::equal reads as many characters of b as a has.
bool same_name(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
           });
}

// The result points into the vector, so it holds only until the vector changes; null means no
// match. Among several matches the first wins.
template <class T, class Match>
const T* find_in(const std::vector<T>& items, Match match) {
    const auto it = std::find_if(items.begin(), items.end(), match);
    return it == items.end() ? nullptr : &*it;
}

// Lower case without prefix or padding, as the version and locale keys are written: 1033 gives
// "409".
std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

std::string version_text(WORD major, WORD minor) { return hex(major) + "." + hex(minor); }
std::string library_key(REFGUID libid) { return "TypeLib\\" + to_string(libid); }
std::string interface_key(REFIID iid) { return "Interface\\" + to_string(iid); }

// "<major>.<minor>" in hexadecimal, as version keys are named.
std::optional<std::pair<WORD, WORD>> parse_version(std::string_view text) {
    // The width of 4 stops each number at four hexadecimal digits, and the trailing %c catches
    // leftovers: "2.a" converts two items and gives {2, 10}, "1.0 " converts three and is refused,
    // and "10000.0" fails because a digit stands where the dot should be.
    unsigned major = 0, minor = 0;
    char end = 0;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4x.%4x%c", &major, &minor, &end) != 2) return std::nullopt;
    return std::pair{static_cast<WORD>(major), static_cast<WORD>(minor)};
}

// ---- descriptions announced by the modules of this process --------------------

struct Announced {
    // Guards both vectors. Descriptions are held by address, which is also their identity in
    // `opened`; each entry there keeps a reference until its announcement ends.
    std::mutex lock;
    std::vector<const TypeLibrary*> libraries;
    // The ITypeLib of each announced description that was opened.
    std::vector<std::pair<const TypeLibrary*, CComPtr<ITypeLib>>> opened;
};

// Never destroyed: modules withdraw their announcements while they unload,
// which may be after this library's own static objects are gone.
Announced& announced() {
    // Built on first use, so an announcement made during static initialisation finds the table
    // whatever the order of construction.
    static Announced* const table = new Announced;
    return *table;
}

// Matches the version exactly; choosing a compatible minor is the work of best_version. The entry
// is dereferenced while the lock is held, because it points to a slot of the vector that another
// thread's announcement could move.
const TypeLibrary* find_announced(REFGUID libid, WORD major, WORD minor) {
    Announced& table = announced();
    std::lock_guard lock(table.lock);
    const auto* entry = find_in(table.libraries, [&](const TypeLibrary* l) {
        return l->libid == libid && l->major == major && l->minor == minor;
    });
    return entry ? *entry : nullptr;
}

// Keeps the module that holds `address` loaded for the rest of the process.
void pin_module_of(const void* address) {
    // RTLD_NOLOAD yields a handle only for a module already loaded, and RTLD_NODELETE marks it as
    // never to be unloaded. That mark outlasts the dlclose, which merely gives back the reference
    // taken here. If the module cannot be determined, nothing is pinned and no error is reported.
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return;
    if (void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

// The registered version that serves a request for major.minor: the same
// major, the highest minor that is not lower.
std::optional<std::string> best_version(REFGUID libid, WORD major, WORD minor) {
    // A request for 2.1 with keys 1.9, 2.0, 2.3 and 2.a picks "2.a", since minors compare as
    // numbers (10 over 3). The key's own text is returned rather than a reformatted version, so
    // that later lookups use the subkey as it is spelled.
    std::optional<std::pair<WORD, WORD>> best;
    std::string best_key;
    for (const std::string& key : reg::subkeys(HKEY_CLASSES_ROOT, library_key(libid))) {
        const auto version = parse_version(key);
        if (!version || version->first != major || version->second < minor) continue;
        if (!best || version->second > best->second) best = version, best_key = key;
    }
    if (!best) return std::nullopt;
    return best_key;
}

// The module path registered for the locale, its primary language or the
// neutral locale, in that order.
std::optional<std::string> registered_module(const std::string& version_key, LCID lcid) {
    // The low ten bits of a locale are its primary language: 0x409 tries the keys "409", "9" and
    // then "0".
    for (LCID locale : {lcid, lcid & 0x3FFu, LCID{0}}) {
        if (auto path = reg::read_text(HKEY_CLASSES_ROOT, version_key + "\\" + hex(locale) + "\\linux")) return path;
    }
    return std::nullopt;
}

}  // namespace

const EnumValue* EnumDescription::find(std::string_view value_name) const {
    return find_in(values, [&](const EnumValue& v) { return same_name(v.name, value_name); });
}

// Where several names share a value, the first one listed is returned.
const EnumValue* EnumDescription::find(LONG value) const {
    return find_in(values, [&](const EnumValue& v) { return v.value == value; });
}

// Decides whether registration writes an entry under HKCR\Interface: dispatch interfaces qualify
// by kind, others by the dual or the oleautomation flag.
bool InterfaceDescription::automation() const {
    return kind == TKIND_DISPATCH || (flags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)) != 0;
}

// Both conditions must hold: flags of 0x3 (default and source) match only source == true, flags of
// 0x1 only source == false. Null when no interface is marked so.
const CoclassInterface* CoclassDescription::default_interface(bool source) const {
    return find_in(interfaces, [&](const CoclassInterface& i) {
        return (i.flags & IMPLTYPEFLAG_FDEFAULT) && ((i.flags & IMPLTYPEFLAG_FSOURCE) != 0) == source;
    });
}

// An explicit order replaces the fallback entirely; the fallback names enumerations before
// aliases, each in declaration order.
std::vector<std::string> TypeLibrary::type_entries() const {
    if (!type_order.empty()) return type_order;
    std::vector<std::string> names;
    for (const EnumDescription& e : enumerations) names.push_back(e.name);
    for (const AliasDescription& a : aliases) names.push_back(a.name);
    return names;
}

const EnumDescription* TypeLibrary::find_enumeration(std::string_view wanted) const {
    return find_in(enumerations, [&](const EnumDescription& e) { return same_name(e.name, wanted); });
}
const EnumDescription* TypeLibrary::find_enumeration(REFGUID guid) const {
    return find_in(enumerations, [&](const EnumDescription& e) { return e.guid == guid; });
}
const AliasDescription* TypeLibrary::find_alias(std::string_view wanted) const {
    return find_in(aliases, [&](const AliasDescription& a) { return same_name(a.name, wanted); });
}
const InterfaceDescription* TypeLibrary::find_interface(REFIID iid) const {
    return find_in(interfaces, [&](const InterfaceDescription& i) { return i.iid == iid; });
}
const InterfaceDescription* TypeLibrary::find_interface(std::string_view wanted) const {
    return find_in(interfaces, [&](const InterfaceDescription& i) { return same_name(i.name, wanted); });
}
const CoclassDescription* TypeLibrary::find_coclass(REFCLSID clsid) const {
    return find_in(coclasses, [&](const CoclassDescription& c) { return c.clsid == clsid; });
}
const CoclassDescription* TypeLibrary::find_coclass(std::string_view wanted) const {
    return find_in(coclasses, [&](const CoclassDescription& c) { return same_name(c.name, wanted); });
}

// The table stores an address, not a copy, so the description has to stay in place for as long as
// the announcement exists.
TypeLibraryAnnouncement::TypeLibraryAnnouncement(const TypeLibrary& library) : library_(library) {
    Announced& table = announced();
    std::lock_guard lock(table.lock);
    table.libraries.push_back(&library_);
}

TypeLibraryAnnouncement::~TypeLibraryAnnouncement() {
    Announced& table = announced();
    // Locals are destroyed in reverse order, so declaring this before the guard makes its Release
    // run after the unlock. Declared below the guard, a final Release would run with the mutex
    // held, and any call from there back into this table would lock it twice.
    CComPtr<ITypeLib> opened;  // released outside the lock
    std::lock_guard lock(table.lock);
    std::erase(table.libraries, &library_);
    const auto it = std::find_if(table.opened.begin(), table.opened.end(),
                                 [&](const auto& entry) { return entry.first == &library_; });
    if (it == table.opened.end()) return;
    // Moves the reference out without changing the count, leaving an empty pointer for erase to
    // destroy under the lock.
    opened.Attach(it->second.Detach());
    table.opened.erase(it);
}

// An announced description gets one cached object, and each caller receives a reference of its own
// while the cache keeps another. A description not in the table gets a new object on every call.
// The lock is held while the object is made, so that two threads cannot both create one;
// NewTypeLibraryObject must therefore not call anything that takes this lock.
HRESULT OpenTypeLibrary(const TypeLibrary& library, ITypeLib** opened) {
    if (!opened) return E_POINTER;
    *opened = nullptr;
    Announced& table = announced();
    std::lock_guard lock(table.lock);
    if (std::find(table.libraries.begin(), table.libraries.end(), &library) == table.libraries.end())
        return detail::NewTypeLibraryObject(library, opened);
    auto it = std::find_if(table.opened.begin(), table.opened.end(),
                           [&](const auto& entry) { return entry.first == &library; });
    if (it == table.opened.end()) {
        CComPtr<ITypeLib> made;
        // A failure leaves nothing in the cache, so the next call tries again.
        if (const HRESULT created = detail::NewTypeLibraryObject(library, &made.p); FAILED(created)) return created;
        // insert may reallocate the vector, so the iterator it returns replaces the old one.
        it = table.opened.insert(table.opened.end(), {&library, made});
    }
    *opened = CComPtr<ITypeLib>(it->second).Detach();
    return S_OK;
}

namespace detail {

namespace {
// Searches the same four groups as help_in; a group added to one belongs in the other too, or
// help_in would return an empty string for a type said to be described.
bool describes(const TypeLibrary& library, REFGUID guid) {
    return library.find_interface(guid) || library.find_coclass(guid) || library.find_enumeration(guid) ||
           std::any_of(library.aliases.begin(), library.aliases.end(), [&](const auto& a) { return a.guid == guid; });
}
std::string help_in(const TypeLibrary& library, REFGUID guid) {
    if (const InterfaceDescription* i = library.find_interface(guid)) return i->help_string;
    if (const CoclassDescription* c = library.find_coclass(guid)) return c->help_string;
    if (const EnumDescription* e = library.find_enumeration(guid)) return e->help_string;
    for (const AliasDescription& a : library.aliases)
        if (a.guid == guid) return a.help_string;
    return "";
}
}  // namespace

std::string announced_help(REFGUID guid) {
    // A null GUID identifies no type, yet it would match any entry whose own GUID is null.
    if (guid == GUID_NULL) return "";
    Announced& table = announced();
    std::lock_guard lock(table.lock);
    // The first library that describes the type decides, even if its help string is empty; later
    // ones are not asked. announced_type_info, by contrast, takes the last.
    for (const TypeLibrary* library : table.libraries)
        if (describes(*library, guid)) return help_in(*library, guid);
    return "";
}

namespace {
// The entry for `guid` in the latest announced library that describes it.
HRESULT announced_type_info(REFGUID guid, ITypeInfo** info) {
    *info = nullptr;
    const TypeLibrary* holder = nullptr;
    // This block ends the lock before OpenTypeLibrary below, which locks the same mutex itself.
    if (guid != GUID_NULL) {
        Announced& table = announced();
        std::lock_guard lock(table.lock);
        // There is no break: each later match overwrites the holder, which is how the latest
        // announcement wins.
        for (const TypeLibrary* candidate : table.libraries)
            if (describes(*candidate, guid)) holder = candidate;
    }
    if (!holder) return TYPE_E_ELEMENTNOTFOUND;
    CComPtr<ITypeLib> opened;
    if (const HRESULT got = OpenTypeLibrary(*holder, &opened.p); FAILED(got)) return got;
    return opened->GetTypeInfoOfGuid(guid, info);
}
}  // namespace

// Asks the type's own entry for its library, so the index comes from the same object as the
// library. Gives TYPE_E_ELEMENTNOTFOUND when no announced library describes the GUID.
HRESULT containing_type_library(REFGUID guid, ITypeLib** library, UINT* index) {
    if (!library) return E_INVALIDARG;
    *library = nullptr;
    CComPtr<ITypeInfo> info;
    if (const HRESULT got = announced_type_info(guid, &info.p); FAILED(got)) return got;
    return info->GetContainingTypeLib(library, index);
}

// The registry is tried first and the announced libraries second. If both fail, the caller sees
// the error of the registry attempt, not that of the fallback.
HRESULT outside_type_info(REFGUID guid, ITypeInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    CComPtr<ITypeLib> registered;
    HRESULT found = load_interface_type_library(guid, &registered.p);
    if (SUCCEEDED(found)) found = registered->GetTypeInfoOfGuid(guid, info);
    if (SUCCEEDED(found)) return found;
    // An interface outside automation is not registered under
    // HKCR\Interface: its library is one of those this process has loaded.
    return SUCCEEDED(announced_type_info(guid, info)) ? S_OK : found;
}

}  // namespace detail

namespace {
// The locale of a registered version: its subkey named by a hexadecimal
// number (FLAGS and HELPDIR are not); 0 when none is.
LCID registered_locale(const std::string& version_key) {
    // At most eight hexadecimal digits fit a 32-bit LCID, and with the empty name excluded
    // std::stoul has a number to convert and does not throw. With several locale keys the first
    // one enumerated is taken.
    for (const std::string& key : reg::subkeys(HKEY_CLASSES_ROOT, version_key))
        if (!key.empty() && key.size() <= 8 && key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            return static_cast<LCID>(std::stoul(key, nullptr, 16));
    return 0;
}
}  // namespace

// Reads only the registry and loads no module, so a listed library may still fail to open. Keys
// that do not parse as a GUID or a version are skipped, and each version appears once, with a
// single locale.
std::vector<RegisteredTypeLibrary> registered_type_libraries() {
    std::vector<RegisteredTypeLibrary> all;
    for (const std::string& libid_text : reg::subkeys(HKEY_CLASSES_ROOT, "TypeLib")) {
        const auto libid = parse_guid(libid_text);
        if (!libid) continue;
        for (const std::string& version_text : reg::subkeys(HKEY_CLASSES_ROOT, library_key(*libid))) {
            const auto version = parse_version(version_text);
            if (!version) continue;
            const LCID lcid = registered_locale(library_key(*libid) + "\\" + version_text);
            all.push_back({*libid, version->first, version->second, lcid});
        }
    }
    return all;
}

// The interface's TypeLib key holds the LIBID as its default value and the version as "Version";
// if either is missing or malformed the library counts as not registered. The version is a lower
// bound for LoadRegTypeLib: an interface registered with 2.1 may open 2.3.
HRESULT load_interface_type_library(REFIID iid, ITypeLib** library) {
    if (!library) return E_INVALIDARG;
    *library = nullptr;
    const std::string key = interface_key(iid) + "\\TypeLib";
    const auto libid = reg::read_text(HKEY_CLASSES_ROOT, key);
    const auto version_text = reg::read_text(HKEY_CLASSES_ROOT, key, "Version");
    const auto guid = libid ? parse_guid(*libid) : std::nullopt;
    const auto version = version_text ? parse_version(*version_text) : std::nullopt;
    if (!guid || !version) return TYPE_E_LIBNOTREGISTERED;
    const LCID lcid = registered_locale(library_key(*guid) + "\\" + *version_text);
    return LoadRegTypeLib(*guid, version->first, version->second, lcid, library);
}

// Writes the layout that registered_module and load_interface_type_library read back: the module
// path lies under version, locale and "linux", for example "1.0\409\linux" for locale 0x409.
HRESULT register_type_library(const TypeLibrary& library, std::string_view module_path) {
    if (module_path.empty()) return E_INVALIDARG;
    const HKEY root = HKEY_CLASSES_ROOT;
    const std::string libid = to_string(library.libid);
    const std::string version = version_text(library.major, library.minor);
    const std::string key = library_key(library.libid) + "\\" + version;
    win::RegistryBatch file;  // one write of the registry
    reg::Batch w;
    // A library without a help string is named by its name, as browsers list it.
    w.text(root, key, "", library.help_string.empty() ? library.name : library.help_string);
    w.text(root, key + "\\FLAGS", "", hex(library.flags));
    w.text(root, key + "\\HELPDIR", "", std::filesystem::path(module_path).parent_path().string());
    w.text(root, key + "\\" + hex(library.lcid) + "\\linux", "", module_path);
    for (const InterfaceDescription& i : library.interfaces) {
        // Other interfaces are left out of HKCR\Interface; outside_type_info finds them through
        // the announced libraries instead.
        if (!i.automation()) continue;
        const std::string ikey = interface_key(i.iid);
        // Clearing the key first keeps values of an earlier registration from surviving beside the
        // new ones.
        w.remove(root, ikey);
        w.text(root, ikey, "", i.name);
        w.text(root, ikey + "\\ProxyStubClsid", "", to_string(CLSID_PSOAInterface));
        w.text(root, ikey + "\\ProxyStubClsid32", "", to_string(CLSID_PSOAInterface));
        w.text(root, ikey + "\\TypeLib", "", libid);
        w.text(root, ikey + "\\TypeLib", "Version", version);
    }
    return reg::committed(file, w.result);
}

HRESULT unregister_type_library(const TypeLibrary& library) {
    const HKEY root = HKEY_CLASSES_ROOT;
    const std::string lib_key = library_key(library.libid);
    win::RegistryBatch file;  // one write of the registry
    reg::Batch w;
    w.remove(root, lib_key + "\\" + version_text(library.major, library.minor));
    // Checked after this version is removed, so the library key goes only when no other subkey,
    // such as another version, remains.
    if (SUCCEEDED(w.result) && reg::subkeys(root, lib_key).empty()) w.remove(root, lib_key);
    // An interface key that another library has registered since stays.
    for (const InterfaceDescription& i : library.interfaces) {
        // A missing or unreadable owner compares unequal to the LIBID, so such a key is left
        // alone.
        const auto owner = reg::read_text(root, interface_key(i.iid) + "\\TypeLib");
        if (owner && parse_guid(*owner) == library.libid) w.remove(root, interface_key(i.iid));
    }
    return reg::committed(file, w.result);
}

// Resolves a request to a description: registry version, module path, then the announced table,
// loading the module only if the table lacks that version. A path must be registered even when the
// description is already announced.
HRESULT load_registered_type_library(REFGUID libid, WORD major, WORD minor, LCID lcid, const TypeLibrary** library) {
    if (!library) return E_INVALIDARG;
    *library = nullptr;
    const auto version = best_version(libid, major, minor);
    if (!version) return TYPE_E_LIBNOTREGISTERED;
    const std::string version_key = library_key(libid) + "\\" + *version;
    const auto value = registered_module(version_key, lcid);
    if (!value) return TYPE_E_LIBNOTREGISTERED;
    // The dereference relies on best_version returning only keys that parse_version accepted.
    const auto [found_major, found_minor] = *parse_version(*version);
    const TypeLibrary* found = find_announced(libid, found_major, found_minor);
    if (!found) {
        // Loading the module announces what it carries; it stays loaded.
        const auto path = detail::registered_library_path(*value);
        // No table lock is held here, because announcements made while the module loads take that
        // lock. RTLD_NODELETE keeps the module in memory after the dlclose below.
        void* handle = path ? dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) : nullptr;
        if (!handle) return TYPE_E_CANTLOADLIBRARY;
        dlclose(handle);
        // The module has to announce exactly the version its registry key names; one that
        // announces another version counts as not loadable.
        found = find_announced(libid, found_major, found_minor);
        if (!found) return TYPE_E_CANTLOADLIBRARY;
    }
    // Also covers a description announced by a module that was loaded some other way, without
    // RTLD_NODELETE: the pointer returned lies in that module and would dangle after an unload.
    pin_module_of(found);
    *library = found;
    return S_OK;
}

}  // namespace quor::com

// Finds the description first and then opens it, so repeated requests served by the same announced
// description share one ITypeLib. The version actually opened may have a higher minor than the one
// asked for.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** library) {
    if (!library) return E_INVALIDARG;
    *library = nullptr;
    const quor::com::TypeLibrary* found = nullptr;
    if (const HRESULT loaded = quor::com::load_registered_type_library(libid, major, minor, lcid, &found);
        FAILED(loaded))
        return loaded;
    return quor::com::OpenTypeLibrary(*found, library);
}
