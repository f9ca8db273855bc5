// This library is the in-process server of the DOM's document classes:
// DllRegisterServer writes their keys into the registry of the machine root,
// and CoCreateInstance then loads the library and asks DllGetClassObject.
#include "platform/com/object.h"
#include "platform/com/registrar.h"
#include "platform/xml/dom.h"

namespace {

const quor::com::ClassRegistration kClasses[] = {
    {.clsid = CLSID_DOMDocument,
     .description = "XML DOM Document",
     .threading_model = quor::com::ThreadingModel::both},
    {.clsid = CLSID_DOMDocumentVersionIndependent,
     .description = "XML DOM Document",
     .threading_model = quor::com::ThreadingModel::both},
};

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::xml::GetDOMClassObject(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(kClasses); }
