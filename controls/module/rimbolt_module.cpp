// Rimbolt: the control module's entry points.
#include "controls/brel_bttn.h"
#include "controls/brel_bttn_prop_page.h"
#include "controls/brel_static.h"
#include "controls/brel_static_prop_page.h"
#include "controls/registration.h"
#include "platform/com/class_factory.h"
#include "platform/com/registrar.h"
#include "platform/controls/page_object.h"

// Only the four entry points leave the module.
#define RIMBOLT_EXPORT extern "C" __attribute__((visibility("default")))

// The classes that can be created from this module. The same four stand in the table in
// registration.cpp, so a new class needs an entry in both.
RIMBOLT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    using namespace quor::controls;
    return quor::com::GetClassObjectOf<rimbolt::CBrelBttn, PropertyPageObject<rimbolt::CBrelBttnPropPage>,
                                       rimbolt::CBrelStatic, PropertyPageObject<rimbolt::CBrelStaticPropPage>>(
        clsid, riid, object);
}
RIMBOLT_EXPORT HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
RIMBOLT_EXPORT HRESULT DllRegisterServer() {
    // The path is written into the registry as the classes' server, so without one this stops
    // before anything is registered.
    const std::string path = quor::com::module_path(quor::com::this_module());
    return path.empty() ? SELFREG_E_CLASS : quor::controls::rimbolt::RegisterRimbolt(path);
}
// Needs no path, since entries are found again by their class and library ids.
RIMBOLT_EXPORT HRESULT DllUnregisterServer() { return quor::controls::rimbolt::UnregisterRimbolt(); }
