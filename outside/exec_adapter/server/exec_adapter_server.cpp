// ExecAdapter, the executive adapter's in-process server: one class per row.
#include "outside/exec_adapter/exec_adapter.h"
#include "platform/com/class_factory.h"

// Serves the classes that the registration below announces; both sides read the same rows, so a
// new row needs no change here.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return QuorExecAdapter::GetAdapterClassObject(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
// Registers and, below, unregisters one class per row, from the same list.
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(QuorExecAdapter::Classes()); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(QuorExecAdapter::Classes()); }
