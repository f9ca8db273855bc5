/*
 * Writes and removes the registry keys by which COM finds a class: its ProgIDs, class key, server
 * path and AppID. Both public operations check the names of all classes before they open a
 * registry batch, so one bad name leaves the registry untouched. Registration stops at the first
 * class that fails, while removal goes on through the rest and reports the first failure.
 */
#include "platform/com/registrar.h"

#include <utility>

#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/win/registry.h"

namespace quor::com {
namespace {

// Null for `none` tells register_class to write no ThreadingModel value at all.
constexpr const char* threading_model_name(ThreadingModel model) {
    switch (model) {
        case ThreadingModel::apartment: return "Apartment";
        case ThreadingModel::free: return "Free";
        case ThreadingModel::both: return "Both";
        case ThreadingModel::neutral: return "Neutral";
        case ThreadingModel::none: break;
    }
    return nullptr;
}

std::string class_key(const ClassRegistration& c) { return "CLSID\\" + to_string(c.clsid); }
std::string app_id_key(const AppIdRegistration& a) { return "AppID\\" + to_string(a.app_id); }

const HKEY kRoot = HKEY_CLASSES_ROOT;

// Serves both kinds of ProgID. With prog_id "App.Doc.1" and version-independent "App.Doc", the
// first call passes no `cur_ver`, and the second writes "App.Doc.1" under App.Doc\CurVer. An empty
// name writes nothing.
void write_prog_id(reg::Batch& w, const ClassRegistration& c, const std::string& prog_id, const std::string& cur_ver) {
    if (prog_id.empty()) return;
    w.text(kRoot, prog_id, "", c.description);
    w.text(kRoot, prog_id + "\\CLSID", "", to_string(c.clsid));
    if (!cur_ver.empty()) w.text(kRoot, prog_id + "\\CurVer", "", cur_ver);
}

void write_app_id(reg::Batch& w, const AppIdRegistration& a) {
    const std::string key = app_id_key(a);
    w.text(kRoot, key, "", a.description);
    const std::pair<const char*, const std::optional<std::string>*> values[] = {
        {"LocalService", &a.local_service},
        {"ServiceParameters", &a.service_parameters},
        {"DllSurrogate", &a.dll_surrogate},
        {"RunAs", &a.run_as},
    };
    // Presence decides, not content: an optional holding an empty string is still written, which
    // matters for DllSurrogate, where COM reads an empty value as a request for the default
    // surrogate.
    for (const auto& [name, value] : values)
        if (*value) w.text(kRoot, key, name, **value);
    // A second key, named after the program, leads from the executable to its AppID.
    if (!a.program_name.empty()) w.text(kRoot, "AppID\\" + a.program_name, "AppID", to_string(a.app_id));
}

HRESULT register_class(const ClassRegistration& c, std::string_view server_path) {
    const std::string key = class_key(c);
    reg::Batch w;
    // Has to come before every write below `key`, or it would take them away again. The ProgID and
    // AppID keys lie outside this tree and are not cleared by it.
    w.remove(kRoot, key);  // replaced whole
    write_prog_id(w, c, c.prog_id, {});
    write_prog_id(w, c, c.version_independent_prog_id, c.prog_id);
    w.text(kRoot, key, "", c.description);
    if (!c.prog_id.empty()) w.text(kRoot, key + "\\ProgID", "", c.prog_id);
    if (!c.version_independent_prog_id.empty())
        w.text(kRoot, key + "\\VersionIndependentProgID", "", c.version_independent_prog_id);
    if (c.programmable) w.key(kRoot, key + "\\Programmable");
    const std::string server = key + (c.server == ServerKind::in_process ? "\\InprocServer32" : "\\LocalServer32");
    w.text(kRoot, server, "", server_path);
    if (const char* model = threading_model_name(c.threading_model)) w.text(kRoot, server, "ThreadingModel", model);
    if (c.type_library) w.text(kRoot, key + "\\TypeLib", "", to_string(*c.type_library));
    if (c.app_id) {
        w.text(kRoot, key, "AppID", to_string(c.app_id->app_id));
        write_app_id(w, *c.app_id);
    }
    return w.result;
}

// A ProgID key goes only while it still names this class: a newer class may
// have taken the name over since.
HRESULT remove_prog_id(const ClassRegistration& c, const std::string& prog_id) {
    if (prog_id.empty()) return S_OK;
    const auto named = reg::read_text(kRoot, prog_id + "\\CLSID");
    // A ProgID with no CLSID subkey is deleted; one whose CLSID text does not parse counts as
    // another class's and stays.
    if (named && parse_guid(*named) != c.clsid) return S_OK;
    return reg::delete_tree(kRoot, prog_id);
}

HRESULT unregister_class(const ClassRegistration& c) {
    HRESULT result = S_OK;
    // Keeps the first failure while later steps still run: results S_OK, failure A, failure B
    // return A.
    const auto step = [&](HRESULT h) {
        if (SUCCEEDED(result)) result = h;
    };
    // Each `keep` bit spares one part independently. The ProgID check compares with c.clsid rather
    // than reading the class key, so it does not depend on that key still existing.
    if (!(c.keep & keep_prog_id)) step(remove_prog_id(c, c.prog_id));
    if (!(c.keep & keep_version_independent_prog_id)) step(remove_prog_id(c, c.version_independent_prog_id));
    if (!(c.keep & keep_class_key)) step(reg::delete_tree(kRoot, class_key(c)));
    // Unlike a ProgID, the AppID is deleted without asking who else uses it, so a class sharing
    // one with a class that remains needs keep_app_id.
    if (c.app_id && !(c.keep & keep_app_id)) {
        step(reg::delete_tree(kRoot, app_id_key(*c.app_id)));
        if (!c.app_id->program_name.empty())
            step(reg::delete_tree(kRoot, "AppID\\" + c.app_id->program_name));
    }
    return result;
}

// Names that become key paths must stay one key below their root.
bool valid_key_name(std::string_view name) {
    // 255 characters pass and 256 do not. An empty name passes too, since the names are optional
    // and their writers skip empty ones.
    if (name.size() > 255) return false;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, are not negative and mistaken
    // for control characters.
    for (unsigned char ch : name)
        if (ch == '\\' || ch < 0x20) return false;
    return true;
}

bool valid(const ClassRegistration& c) {
    return valid_key_name(c.prog_id) && valid_key_name(c.version_independent_prog_id) &&
           (!c.app_id || (valid_key_name(c.app_id->program_name)));
}

}  // namespace

HRESULT register_classes(std::span<const ClassRegistration> classes, std::string_view server_path) {
    if (server_path.empty()) return E_INVALIDARG;
    for (const auto& c : classes)
        if (!valid(c)) return E_INVALIDARG;
    win::RegistryBatch file;  // one write of the registry
    HRESULT result = S_OK;
    for (const auto& c : classes)
        if (result = register_class(c, server_path); FAILED(result)) break;
    return reg::committed(file, result);
}

HRESULT unregister_classes(std::span<const ClassRegistration> classes) {
    for (const auto& c : classes)
        if (!valid(c)) return E_INVALIDARG;
    win::RegistryBatch file;  // one write of the registry
    HRESULT result = S_OK;
    for (const auto& c : classes) {
        const HRESULT removed = unregister_class(c);
        // A failed class does not stop the loop, so the remaining ones are still removed.
        if (SUCCEEDED(result)) result = removed;
    }
    return reg::committed(file, result);
}

std::string module_path(HMODULE module) {
    std::string path(4096, '\0');
    const DWORD length = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer size signals truncation, so the longest path returned is 4095
    // characters. Failure gives an empty string, which register_classes refuses as a server path
    // with E_INVALIDARG.
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    return path;
}

}  // namespace quor::com
