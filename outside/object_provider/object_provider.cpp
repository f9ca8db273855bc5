// The running-object provider stand-in and its module's entry points.
#include "outside/object_provider/object_provider.h"

#include "platform/com/activation.h"
#include "platform/com/registrar.h"

#define PROVIDER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace quor::com;

class RunningObjectProvider : public ComObject<RunningObjectProvider, IRunningObjectProvider> {
public:
    static constexpr CLSID clsid = CLSID_RunningObjectProvider;

    HRESULT GetClassObject(REFCLSID clsid, IClassFactory** factory) override {
        // The out pointer is cleared before activation, so a failed call leaves null there and not
        // the caller's old value.
        if (!factory) return E_POINTER;
        *factory = nullptr;
        // The parameter hides the static member clsid, so the class asked for is the caller's and
        // not the provider's own. Asking for IClassFactory's iid is what makes the cast of factory
        // to void** correct.
        return CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IClassFactory::iid, reinterpret_cast<void**>(factory));
    }
    HRESULT GetRunningObjectTable(IRunningObjectTable** table) override {
        if (!table) return E_POINTER;
        // The leading :: picks the COM function; the bare name would find this one-argument method
        // and not compile. The 0 is a reserved argument.
        return ::GetRunningObjectTable(0, table);
    }
};

const ClassRegistration kClasses[] = {{
    .clsid = CLSID_RunningObjectProvider,
    .description = "QUOR Running Object Provider",
    .prog_id = "Quor.ObjectProvider.1",
    .version_independent_prog_id = "Quor.ObjectProvider",
    .threading_model = ThreadingModel::both,
}};

}  // namespace

PROVIDER_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return GetClassObjectOf<RunningObjectProvider>(clsid, riid, object);
}
PROVIDER_EXPORT HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }
PROVIDER_EXPORT HRESULT DllRegisterServer() { return register_server(kClasses); }
PROVIDER_EXPORT HRESULT DllUnregisterServer() { return unregister_server(kClasses); }
