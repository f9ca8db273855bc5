/*
 * Ties interface ids to the modules that can marshal them, through the registry. Registration
 * stores a module path under a proxy class and points interface keys at that class; loading
 * follows the same keys back, from interface to class to path, and otherwise goes through the
 * interface's type library. A module loaded by path stays mapped for the life of the process.
 */
#include "platform/com/proxy_modules.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/com/guid_text.h"
#include "platform/com/inproc_server.h"
#include "platform/com/registry_text.h"
#include "platform/win/registry.h"

namespace quor::com {

namespace {

std::string interface_key(REFIID iid) { return "Interface\\" + to_string(iid); }
std::string server_key(REFCLSID ps) { return "CLSID\\" + to_string(ps) + "\\InprocServer32"; }

bool load_module(const std::string& registered) {
    const auto path = detail::registered_library_path(registered);
    // RTLD_NOW makes an unresolved symbol fail here, where it is reported as false, instead of at
    // a later call. An unusable registered path skips dlopen and ends the same way.
    void* handle = path ? dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) : nullptr;
    if (!handle) return false;
    dlclose(handle);  // kept loaded: RTLD_NODELETE
    return true;
}

bool load_through_proxy_class(REFIID iid) {
    const auto ps_text = reg::read_text(HKEY_CLASSES_ROOT, interface_key(iid) + "\\ProxyStubClsid32");
    const auto ps = ps_text ? parse_guid(*ps_text) : std::nullopt;
    // The automation marshaler's class is shared by many interfaces and names no module of their
    // own, so these are left to the type library.
    if (!ps || *ps == CLSID_PSOAInterface) return false;
    const auto module = reg::read_text(HKEY_CLASSES_ROOT, server_key(*ps));
    return module && load_module(*module);
}

bool load_through_type_library(REFIID iid) {
    CComPtr<ITypeLib> library;
    return SUCCEEDED(load_interface_type_library(iid, &library.p));
}

}  // namespace

HRESULT register_proxy_module(REFCLSID ps, std::string_view module_path, const TypeLibrary& library) {
    if (module_path.empty()) return E_INVALIDARG;
    win::RegistryBatch file;  // one write of the registry
    reg::Batch w;
    w.text(HKEY_CLASSES_ROOT, server_key(ps), "", module_path);
    for (const InterfaceDescription& i : library.interfaces) {
        if (i.automation()) continue;
        const std::string key = interface_key(i.iid);
        // Clears what an earlier owner left under the key, so it must precede the two writes
        // below.
        w.remove(HKEY_CLASSES_ROOT, key);
        w.text(HKEY_CLASSES_ROOT, key, "", i.name);
        w.text(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid32", "", to_string(ps));
    }
    return reg::committed(file, w.result);
}

HRESULT unregister_proxy_module(REFCLSID ps, const TypeLibrary& library) {
    win::RegistryBatch file;  // one write of the registry
    reg::Batch w;
    w.remove(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(ps));
    // An interface key that another module has registered since stays.
    for (const InterfaceDescription& i : library.interfaces) {
        const auto owner = reg::read_text(HKEY_CLASSES_ROOT, interface_key(i.iid) + "\\ProxyStubClsid32");
        // Text that does not parse compares unequal to `ps`, so such a key stays, as does one with
        // no proxy class.
        if (owner && parse_guid(*owner) == ps) w.remove(HKEY_CLASSES_ROOT, interface_key(i.iid));
    }
    return reg::committed(file, w.result);
}

// The type library is tried only when the proxy class gives no loaded module.
bool load_interface_module(REFIID iid) { return load_through_proxy_class(iid) || load_through_type_library(iid); }

}  // namespace quor::com
