// Ferrick, the optical loss test set's in-process server.
#include "instruments/loss_test/Ferrick.h"
#include "instruments/loss_test/ferrick_registration.h"
#include "platform/com/class_factory.h"

namespace {
// Known while the module is loaded, so that LoadRegTypeLib finds it here.
const quor::com::TypeLibraryAnnouncement kAnnounced{Ferrick::kFerrickLib};
}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::com::GetClassObjectOf<Ferrick::CFerrick>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() {
    return quor::com::register_server(Ferrick::Classes(), &Ferrick::kFerrickLib);
}
extern "C" HRESULT DllUnregisterServer() {
    return quor::com::unregister_server(Ferrick::Classes(), &Ferrick::kFerrickLib);
}
