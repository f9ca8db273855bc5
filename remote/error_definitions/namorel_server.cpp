// The in-process server Namorel: the class KvScpiErrDef, its type library
// NAMORELLib and the module's entry points. The module's exception records
// go to the exception-log window.
#include "ErrorHandling/Common/handlers.h"
#include "ErrorHandling/Common/log_window.h"
#include "platform/com/class_factory.h"
#include "platform/com/registrar.h"
#include "remote/error_definitions/scpi_err_def.h"

#define NAMOREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace quor::com;
using quor::remote::CKvScpiErrDef;

const TypeLibrary kTypeLibrary{
    .libid = LIBID_NAMORELLib,
    .major = 1,
    .minor = 0,
    .lcid = 1033,
    .name = "NAMORELLib",
    .help_string = "QUOR Namorel 1.0 Type Library",
    .interfaces = {{.iid = IKvScpiErrDef::iid,
                    .name = "IKvScpiErrDef",
                    .flags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FNONEXTENSIBLE,
                    .dispatch = &dispatch_table<IKvScpiErrDef>(),
                    .help_string = "IKvScpiErrDef Interface"}},
    .coclasses = {{.clsid = CLSID_KvScpiErrDef,
                   .name = "KvScpiErrDef",
                   .interfaces = {{IKvScpiErrDef::iid, IMPLTYPEFLAG_FDEFAULT}},
                   .help_string = "QUOR KvScpiErrDef Class"}},
};
const TypeLibraryAnnouncement kAnnounced{kTypeLibrary};

const ClassRegistration kClasses[] = {{
    .clsid = CLSID_KvScpiErrDef,
    .description = "QUOR KvScpiErrDef Class",
    .prog_id = "Quor.Namorel.KvScpiErrDef.1",
    .version_independent_prog_id = "Quor.Namorel.KvScpiErrDef",
    .programmable = true,
    .threading_model = ThreadingModel::both,
    .type_library = LIBID_NAMORELLib,
}};

// Installed once when the module is loaded.
[[maybe_unused]] const bool kHandlersInstalled = QuorError::QuorErrorManager::Instance() != nullptr;

// The module's link to the exception-log window; it starts the viewer when
// the first record is written.
QuorError::CLogWindowClient exception_log_window;

}  // namespace

NAMOREL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return GetClassObjectOf<CKvScpiErrDef>(clsid, riid, object);
}
NAMOREL_EXPORT HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }
NAMOREL_EXPORT HRESULT DllRegisterServer() { return register_server(kClasses, &kTypeLibrary); }
NAMOREL_EXPORT HRESULT DllUnregisterServer() { return unregister_server(kClasses, &kTypeLibrary); }
