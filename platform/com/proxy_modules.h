#pragma once
// Modules that carry interfaces to processes not built with them: a module
// holding an interface's table announces it while loaded (marshal_table.h),
// so a process that meets an interface it does not know (a surrogate
// passing a remote link's calls on to a local server) loads the module the
// registry names for it. Registration writes
//   HKCR\CLSID\{ps}\InprocServer32   default = the module's path
//   HKCR\Interface\{iid}             default = name, ProxyStubClsid32 = {ps}
// for each interface of a type library outside automation; an automation
// interface already names its type library (typelib.h), whose module is
// loaded instead.
#include <string_view>

#include "platform/com/typelib.h"

namespace quor::com {

HRESULT register_proxy_module(REFCLSID ps, std::string_view module_path, const TypeLibrary& library);
// Removes the class key and the Interface keys that still name `ps`.
HRESULT unregister_proxy_module(REFCLSID ps, const TypeLibrary& library);

// Loads the module registered for `iid`, through its proxy class or its
// type library. False when none is registered or it does not load.
bool load_interface_module(REFIID iid);

}  // namespace quor::com
