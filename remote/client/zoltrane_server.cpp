// The in-process server Zoltrane: the executive's moniker, its type library
// and the module's entry points.
#include "platform/com/class_factory.h"
#include "platform/com/registrar.h"
#include "remote/client/zoltrane_moniker.h"

// C linkage keeps the plain names the loader looks up, and default visibility exports them even
// when the build hides symbols.
#define ZOLTRANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace quor::com;
using quor::remote::CZoltrane;

const TypeLibrary kTypeLibrary{
    .libid = quor::remote::LIBID_Zoltrane,
    .major = 1,
    .minor = 0,
    .name = "Zoltrane",
    .interfaces = {{.iid = IMoniker::iid, .name = "IMoniker"}, {.iid = IROTData::iid, .name = "IROTData"}},
    .coclasses = {{.clsid = CZoltrane::clsid,
                   .name = "Zoltrane",
                   .interfaces = {{IMoniker::iid, IMPLTYPEFLAG_FDEFAULT}, {IROTData::iid, 0}}}},
};
// Must stay below kTypeLibrary: globals in one source file are initialised in order of definition,
// and this one is built from it.
const TypeLibraryAnnouncement kAnnounced{kTypeLibrary};

// Once registered, these ProgIDs are what CZoltrane reads back for its display name and parsing,
// so changing one changes the names clients must use.
const ClassRegistration kClasses[] = {{
    .clsid = CZoltrane::clsid,
    .description = "QUOR Zoltrane Class",
    .prog_id = "Quor.Zoltrane.1",
    .version_independent_prog_id = "Quor.Zoltrane",
    .threading_model = ThreadingModel::both,
    .type_library = quor::remote::LIBID_Zoltrane,
}};

}  // namespace

ZOLTRANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return GetClassObjectOf<CZoltrane>(clsid, riid, object);
}
ZOLTRANE_EXPORT HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }
ZOLTRANE_EXPORT HRESULT DllRegisterServer() { return register_server(kClasses, &kTypeLibrary); }
// Takes the same tables as registration, so both work from one description.
ZOLTRANE_EXPORT HRESULT DllUnregisterServer() { return unregister_server(kClasses, &kTypeLibrary); }
