// The in-process server Gorsatt: the SCPI access object, its message table,
// its type library and the module's entry points.
#include "platform/com/class_factory.h"
#include "platform/com/module.h"
#include "platform/com/registrar.h"
#include "remote/client/kv_scpi_access.h"

// Describes the SCPI access class to COM and exports the four entry points through which COM and
// the registration tools use the module. The type library is put together from the dispatch tables
// while the module loads, and registering and unregistering work from the same class and library
// descriptions.
#define GORSATT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace quor::com;
using namespace GorsattLib;
using quor::remote::CKvSCPIAccess;

// The closing %0 keeps FormatMessage from adding a line break to the text.
const ModuleResources kResources{
    {},
    {{static_cast<DWORD>(KV_E_NO_COM_ACCESS),
      u"YVS Manager must be started and ActiveX selected as communication type in the Telemand "
      u"Configuration utility.%0"}}};

// Keeps the address of `table`, not a copy, so the table must outlive the description; the static
// tables of dispatch_table do.
InterfaceDescription Describe(REFIID iid, const char* name, const DispatchTable& table, TYPEKIND kind, WORD flags) {
    return {.iid = iid, .name = name, .kind = kind, .flags = flags, .dispatch = &table};
}

const TypeLibrary kTypeLibrary{
    .libid = LIBID_Gorsatt,
    .major = 1,
    .minor = 0,
    .name = "Gorsatt",
    .interfaces = {Describe(IKvSCPIAccess::iid, "IKvSCPIAccess", dispatch_table<IKvSCPIAccess>(), TKIND_INTERFACE,
                            TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION),
                   Describe(_IKvSCPIAccessEvents::iid, "_IKvSCPIAccessEvents",
                            dispatch_table<_IKvSCPIAccessEvents>(), TKIND_DISPATCH, 0)},
    .coclasses = {{.clsid = CLSID_KvSCPIAccess,
                   .name = "KvSCPIAccess",
                   .interfaces = {{IKvSCPIAccess::iid, IMPLTYPEFLAG_FDEFAULT},
                                  {_IKvSCPIAccessEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}}},
};
// Stays below kTypeLibrary: objects of one file are initialized in the order they are defined, so
// the library is complete here.
const TypeLibraryAnnouncement kAnnounced{kTypeLibrary};

// Remote clients reach the object in the system's default surrogate.
const AppIdRegistration kAppId{
    .app_id = CLSID_KvSCPIAccess,
    .description = "QUOR KvSCPIAccess Class",
    .dll_surrogate = "",
    .run_as = "Interactive User",
};

// ThreadingModel::both lets the object be created directly in an STA or the MTA.
const ClassRegistration kClasses[] = {{
    .clsid = CLSID_KvSCPIAccess,
    .description = "QUOR KvSCPIAccess Class",
    .prog_id = "Quor.Gorsatt.KvSCPIAccess.1",
    .version_independent_prog_id = "Quor.Gorsatt.KvSCPIAccess",
    .programmable = true,
    .threading_model = ThreadingModel::both,
    .type_library = LIBID_Gorsatt,
    .app_id = &kAppId,
}};

}  // namespace

GORSATT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return GetClassObjectOf<CKvSCPIAccess>(clsid, riid, object);
}
GORSATT_EXPORT HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }
// Takes the same two descriptions as DllUnregisterServer, so that what is registered here can be
// found again there.
GORSATT_EXPORT HRESULT DllRegisterServer() { return register_server(kClasses, &kTypeLibrary); }
GORSATT_EXPORT HRESULT DllUnregisterServer() { return unregister_server(kClasses, &kTypeLibrary); }
