// The in-process server Pirrow, the transport test module's server: the one
// class ComPirrow with the server's type library, its version information
// and the module's entry points.
#include "instruments/transport/object_model/pirrow_type_library.h"
#include "instruments/transport/server/com_pirrow.h"
#include "platform/com/class_factory.h"
#include "platform/com/module.h"
#include "platform/com/registrar.h"

// The C linkage keeps the names unmangled, and the default visibility keeps them exported even in
// a build that hides symbols, so a loader finds the entry points by name.
#define PIRROW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace quor::com;
using quor::transport::ComPirrow;

// Registering and unregistering both read this table, so the two stay in step when an entry
// changes.
const ClassRegistration kClasses[] = {{
    .clsid = quor::transport::CLSID_ComPirrow,
    .description = "QUOR ComPirrow Class",
    .prog_id = "QUOR.Pirrow.ComPirrow.1",
    .version_independent_prog_id = "QUOR.Pirrow.ComPirrow",
    .programmable = true,
    .threading_model = ThreadingModel::free,
    .type_library = quor::transport::LIBID_PirrowLib,
}};

const ModuleResources kVersion{{},
                               {},
                               {.file_version = "1.0.0.39",
                                .product_version = "1.0.0.39",
                                .file_description = " Pirrow Module ",
                                .internal_name = "Pirrow",
                                .original_filename = "Pirrow.DLL",
                                .product_name = "Pirrow Module"}};

}  // namespace

// ComPirrow is the one class named here; a further class would need a place both in this call and
// in kClasses.
PIRROW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return GetClassObjectOf<ComPirrow>(clsid, riid, object);
}
PIRROW_EXPORT HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }
// The type library is asked for at the call, when the module's static objects that add parts to it
// have been constructed.
PIRROW_EXPORT HRESULT DllRegisterServer() {
    return register_server(kClasses, &quor::transport::PirrowTypeLibrary());
}
PIRROW_EXPORT HRESULT DllUnregisterServer() {
    return unregister_server(kClasses, &quor::transport::PirrowTypeLibrary());
}
