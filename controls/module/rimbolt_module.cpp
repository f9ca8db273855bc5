// Rimbolt: the control module's entry points.
#include "controls/brel_bttn.h"
#include "controls/registration.h"
#include "platform/com/class_factory.h"
#include "platform/com/registrar.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::com::GetClassObjectOf<quor::controls::rimbolt::CBrelBttn>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() {
    const std::string path = quor::com::module_path(quor::com::this_module());
    return path.empty() ? SELFREG_E_CLASS : quor::controls::rimbolt::RegisterRimbolt(path);
}
extern "C" HRESULT DllUnregisterServer() { return quor::controls::rimbolt::UnregisterRimbolt(); }
