// Rimbolt: the control module's entry points.
#include "controls/brel_bttn.h"
#include "controls/brel_static.h"
#include "controls/registration.h"
#include "platform/com/class_factory.h"
#include "platform/com/registrar.h"

// Only the four entry points leave the module.
#define RIMBOLT_EXPORT extern "C" __attribute__((visibility("default")))

RIMBOLT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::com::GetClassObjectOf<quor::controls::rimbolt::CBrelBttn, quor::controls::rimbolt::CBrelStatic>(
        clsid, riid, object);
}
RIMBOLT_EXPORT HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
RIMBOLT_EXPORT HRESULT DllRegisterServer() {
    const std::string path = quor::com::module_path(quor::com::this_module());
    return path.empty() ? SELFREG_E_CLASS : quor::controls::rimbolt::RegisterRimbolt(path);
}
RIMBOLT_EXPORT HRESULT DllUnregisterServer() { return quor::controls::rimbolt::UnregisterRimbolt(); }
