// The in-process server Quellis: the PMD analyser's class, its type
// library and the module's entry points.
#include "instruments/pmd/Instrument.h"
#include "instruments/pmd/quellis_registration.h"
#include "instruments/pmd/quellis_resources.h"
#include "platform/com/class_factory.h"

// C linkage keeps the entry points' names unmangled, and default visibility exports them even
// where the build hides symbols.
#define QUELLIS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const quor::com::TypeLibraryAnnouncement kAnnounced{Quellis::QuellisTypeLibrary()};
// The comma expression makes the call for its effect and yields true; nothing reads the variable
// itself.
[[maybe_unused]] const bool kResourcesKept = (Quellis::UseQuellisResources(), true);

}  // namespace

QUELLIS_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::com::GetClassObjectOf<Quellis::CQuellis>(clsid, riid, object);
}
QUELLIS_EXPORT HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
// Must name the same classes and type library as DllUnregisterServer, or removal would no longer
// match registration.
QUELLIS_EXPORT HRESULT DllRegisterServer() {
    return quor::com::register_server(Quellis::QuellisClasses(), &Quellis::QuellisTypeLibrary());
}
QUELLIS_EXPORT HRESULT DllUnregisterServer() {
    return quor::com::unregister_server(Quellis::QuellisClasses(), &Quellis::QuellisTypeLibrary());
}
