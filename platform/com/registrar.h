#pragma once
// Self-registration from a table. A module describes each class once:
//
//     const quor::com::ClassRegistration kClasses[] = {{
//         .clsid = KvScpiErrDef::clsid,
//         .description = "QUOR KvScpiErrDef Class",
//         .prog_id = "Quor.Namorel.KvScpiErrDef.1",
//         .version_independent_prog_id = "Quor.Namorel.KvScpiErrDef",
//         .programmable = true,
//         .threading_model = quor::com::ThreadingModel::both,
//         .type_library = kLibrary.libid,
//     }};
//     extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(kClasses, &kLibrary); }
//     extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(kClasses, &kLibrary); }
//
// Keys written under HKEY_CLASSES_ROOT, each with the description as default
// value where the class has one:
//   <ProgID>                      CLSID = {clsid}
//   <VersionIndependentProgID>    CLSID = {clsid}, CurVer = <ProgID>
//   CLSID\{clsid}                 ProgID, VersionIndependentProgID, Programmable,
//                                 InprocServer32 or LocalServer32 = the module's path
//                                 (value ThreadingModel), TypeLib = {libid},
//                                 value AppID = {appid}
//   AppID\{appid}                 LocalService, ServiceParameters, DllSurrogate, RunAs
//   AppID\<program file name>     value AppID = {appid}
// CLSID\{clsid} is replaced whole on registration. On unregistration each key
// goes unless the class keeps it; a ProgID key that names another class by
// now stays too. The roots CLSID and AppID themselves are never removed.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/module.h"
#include "platform/com/registry_text.h"
#include "platform/com/typelib.h"

namespace quor::com {

enum class ServerKind { in_process, local_server };  // InprocServer32 / LocalServer32

enum class ThreadingModel { none, apartment, free, both, neutral };  // none: no ThreadingModel value

// Keys that stay when the class unregisters: other classes or programs share them.
enum KeepKeys : unsigned {
    keep_none = 0,
    keep_prog_id = 1u << 0,                     // HKCR\<ProgID>
    keep_version_independent_prog_id = 1u << 1, // HKCR\<VersionIndependentProgID>
    keep_class_key = 1u << 2,                   // HKCR\CLSID\{clsid}
    keep_app_id = 1u << 3,                      // HKCR\AppID\{appid} and AppID\<program>
};

struct AppIdRegistration {
    GUID app_id{};
    std::string description{};
    // The program's file name ("Ostran.EXE"): AppID\<name> points back at the
    // AppID. Empty: no such key.
    std::string program_name{};
    std::optional<std::string> local_service{};
    std::optional<std::string> service_parameters{};
    // An empty text names the system's default surrogate.
    std::optional<std::string> dll_surrogate{};
    std::optional<std::string> run_as{};
};

struct ClassRegistration {
    CLSID clsid{};
    std::string description{};
    std::string prog_id{};                      // versioned ("Vendor.Class.1"); empty: none
    std::string version_independent_prog_id{};  // "Vendor.Class"; empty: none
    bool programmable = false;
    ServerKind server = ServerKind::in_process;
    ThreadingModel threading_model = ThreadingModel::none;
    std::optional<GUID> type_library{};
    const AppIdRegistration* app_id = nullptr;
    unsigned keep = keep_none;  // KeepKeys
};

// Writes every class's keys, naming `server_path` as its server. Stops at the
// first failing registry call and returns its error.
HRESULT register_classes(std::span<const ClassRegistration> classes, std::string_view server_path);
// Removes what register_classes wrote, as the keep rules allow.
HRESULT unregister_classes(std::span<const ClassRegistration> classes);

// The file path of `module` (null: the program), or empty.
std::string module_path(HMODULE module);

// A module's DllRegisterServer and DllUnregisterServer: its classes with its
// own path, and its type library when it has one. They name the module of
// the code that calls them, so each module registers itself.
[[gnu::visibility("hidden")]] inline HRESULT register_server(std::span<const ClassRegistration> classes,
                                                            const TypeLibrary* library = nullptr) {
    const std::string path = module_path(this_module());
    if (path.empty()) return SELFREG_E_CLASS;
    win::RegistryBatch batch;
    HRESULT result = register_classes(classes, path);
    if (SUCCEEDED(result) && library) result = register_type_library(*library, path);
    return reg::committed(batch, result);
}
[[gnu::visibility("hidden")]] inline HRESULT unregister_server(std::span<const ClassRegistration> classes,
                                                              const TypeLibrary* library = nullptr) {
    win::RegistryBatch batch;
    HRESULT result = unregister_classes(classes);
    if (library) {
        const HRESULT removed = unregister_type_library(*library);
        if (SUCCEEDED(result)) result = removed;
    }
    return reg::committed(batch, result);
}

}  // namespace quor::com
