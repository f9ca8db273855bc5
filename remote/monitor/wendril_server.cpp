// The in-process server Wendril: the class WendrilObjet, its type library
// WENDRILLib and the module's entry points. It also carries the description
// of the Hestrin library whose monitoring interface the class implements.
#include "platform/com/class_factory.h"
#include "platform/com/registrar.h"
#include "remote/monitor/wendril_object.h"

// C linkage keeps the names unmangled and default visibility keeps them in the module's symbol
// table, so that a loader can find the entry points by name.
#define WENDRIL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace quor::com;
using quor::remote::WendrilObjet;

// The description keeps the address of `table`, not a copy, so the table must live as long as the
// library that holds the description.
InterfaceDescription Describe(REFIID iid, const char* name, const DispatchTable& table, TYPEKIND kind, WORD flags) {
    return {.iid = iid, .name = name, .kind = kind, .flags = flags, .dispatch = &table};
}

const TypeLibrary kHestrinLibrary{
    .libid = LIBID_HestrinLib,
    .major = 1,
    .minor = 0,
    .name = "HestrinLib",
    .interfaces = {Describe(IHestrinMonitor::iid, "IHestrinMonitor", dispatch_table<IHestrinMonitor>(),
                            TKIND_INTERFACE, 0)},
};

// The class lists IHestrinMonitor, but this library does not describe it: its description is in
// kHestrinLibrary. The events interface is marked as a source, meaning that the class calls it on
// its clients and does not implement it itself.
const TypeLibrary kTypeLibrary{
    .libid = LIBID_WENDRILLib,
    .major = 1,
    .minor = 0,
    .name = "WENDRILLib",
    .help_string = "QUOR Wendril 1.0 Type Library",
    .interfaces =
        {Describe(IKvMonitoring::iid, "IKvMonitoring", dispatch_table<IKvMonitoring>(), TKIND_INTERFACE,
                  TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION),
         Describe(_IKvMonitoringEvents::iid, "_IKvMonitoringEvents", dispatch_table<_IKvMonitoringEvents>(),
                  TKIND_DISPATCH, 0),
         Describe(IWendrilObjectAdmin::iid, "IWendrilObjectAdmin", dispatch_table<IWendrilObjectAdmin>(),
                  TKIND_INTERFACE, 0),
         Describe(IWendrilObject::iid, "IWendrilObject", dispatch_table<IWendrilObject>(), TKIND_INTERFACE, 0)},
    .coclasses = {{.clsid = CLSID_WendrilObjet,
                   .name = "WendrilObjet",
                   .interfaces = {{IKvMonitoring::iid, IMPLTYPEFLAG_FDEFAULT},
                                  {_IKvMonitoringEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                                  {IWendrilObject::iid, 0},
                                  {IHestrinMonitor::iid, 0},
                                  {IWendrilObjectAdmin::iid, 0}}}},
};
// Objects of one source file are initialised in the order of their definitions, so both
// announcements must stay below the libraries they refer to.
const TypeLibraryAnnouncement kAnnounced{kTypeLibrary};
const TypeLibraryAnnouncement kHestrinAnnounced{kHestrinLibrary};

const ClassRegistration kClasses[] = {{
    .clsid = CLSID_WendrilObjet,
    .description = "WendrilObject Class",
    .prog_id = "QUOR.Wendril.Wendril.1",
    .version_independent_prog_id = "QUOR.Wendril.Wendril",
    .threading_model = ThreadingModel::free,
    .type_library = LIBID_WENDRILLib,
}};

}  // namespace

WENDRIL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return GetClassObjectOf<WendrilObjet>(clsid, riid, object);
}
WENDRIL_EXPORT HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }
WENDRIL_EXPORT HRESULT DllRegisterServer() {
    // The Hestrin library is registered only once the server itself is; a failure here is returned
    // at once and the second step is left out.
    HRESULT result = register_server(kClasses, &kTypeLibrary);
    if (SUCCEEDED(result)) result = register_type_library(kHestrinLibrary, module_path(this_module()));
    return result;
}
WENDRIL_EXPORT HRESULT DllUnregisterServer() {
    // Both removals run whatever the first one returns, so a failure on the library does not keep
    // the server registered. If both fail, the server's error is the one returned; if only the
    // library fails, its error is.
    const HRESULT removed = unregister_type_library(kHestrinLibrary);
    const HRESULT result = unregister_server(kClasses, &kTypeLibrary);
    return FAILED(result) ? result : removed;
}
