/*
 * Turns a class id into a class object by way of the registry, a path and a shared library that is
 * opened once and then reused. A single table, guarded by one lock, holds the open libraries with
 * their entry points and pin counts. Pins and the library's own consent together decide when an
 * entry may be closed.
 */
#include "platform/com/inproc_server.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "platform/com/activation.h"
#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/win/machine_root.h"
#include "platform/win/registry.h"

namespace quor::com::detail {
namespace {

struct Library {
    void* handle;
    LPFNGETCLASSOBJECT get_class_object;
    LPFNCANUNLOADNOW can_unload_now;  // null: never unloaded
    int pins = 0;
};

// Recursive: a server's DllGetClassObject may itself activate another class.
std::recursive_mutex g_lock;
// Map nodes do not move on insertion, so a Library pointer stays good while a nested activation
// adds other entries.
std::map<std::string, Library> g_libraries;  // by path

template <class F>
F symbol(void* handle, const char* name) {
    return reinterpret_cast<F>(dlsym(handle, name));
}

HRESULT load(const std::string& path, Library*& out) {
    if (auto it = g_libraries.find(path); it != g_libraries.end()) {
        out = &it->second;
        return S_OK;
    }
    // RTLD_NOW makes unresolved symbols fail here instead of in a later call; RTLD_LOCAL keeps one
    // server's exports from satisfying another's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    auto get = symbol<LPFNGETCLASSOBJECT>(handle, "DllGetClassObject");
    if (!get) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    out = &g_libraries.emplace(path, Library{handle, get, symbol<LPFNCANUNLOADNOW>(handle, "DllCanUnloadNow")})
               .first->second;
    return S_OK;
}

}  // namespace

std::optional<std::string> registered_library_path(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.empty()) return std::nullopt;
    std::filesystem::path path;
    if (value.front() == '/') {
        path = value;
    } else if (auto mapped = quor::win::map_path(value)) {
        path = *mapped;
    } else {
        return std::nullopt;
    }
    // The result is the table's key: "/a/./b.so" and "/a/b.so" share one entry. Symbolic links are
    // not resolved.
    return path.lexically_normal().string();
}

void LibraryPin::reset() {
    if (path_.empty()) return;
    std::lock_guard lock(g_lock);
    if (auto it = g_libraries.find(path_); it != g_libraries.end()) --it->second.pins;
    path_.clear();
}

HRESULT inproc_class_object(REFCLSID clsid, REFIID riid, void** object, LibraryPin* pin) {
    const auto value = reg::read_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(clsid) + "\\InprocServer32");
    if (!value) return REGDB_E_CLASSNOTREG;
    const auto path = registered_library_path(*value);
    if (!path) return CO_E_DLLNOTFOUND;
    // Held through load, call and pinning, so that free_unused_libraries on another thread cannot
    // close the library in between.
    std::lock_guard lock(g_lock);
    Library* library = nullptr;
    if (HRESULT result = load(*path, library); FAILED(result)) return result;
    const HRESULT result = library->get_class_object(clsid, riid, object);
    if (SUCCEEDED(result) && pin) {
        // Lets go of what the pin held before; this locks g_lock again, which the recursive mutex
        // permits.
        pin->reset();
        ++library->pins;
        pin->path_ = *path;
    }
    return result;
}

void free_unused_libraries() {
    std::lock_guard lock(g_lock);
    for (auto it = g_libraries.begin(); it != g_libraries.end();) {
        const Library& library = it->second;
        // Pins are tested first, so a pinned library is not even asked. S_OK is compared exactly
        // because S_FALSE, the refusal, also counts as success.
        if (library.pins == 0 && library.can_unload_now && library.can_unload_now() == S_OK) {
            dlclose(library.handle);
            it = g_libraries.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t loaded_library_count() {
    std::lock_guard lock(g_lock);
    return g_libraries.size();
}

}  // namespace quor::com::detail
