// The instrument contract's type library Tavrick, carried and registered by
// this module, so that a browser of an instrument server's library follows
// its class's contract interfaces here. The interfaces are IUnknown-based and
// called by vtable, across processes too, with Automation's types only: they
// are described as Automation interfaces, which registers them under
// HKCR\Interface with this library.
#include "outside/tavrick/instrument.h"
#include "platform/com/registrar.h"
#include "platform/com/typelib.h"

namespace {

using namespace quor::com;

template <class I>
InterfaceDescription contract(const char* name) {
    return {.iid = I::iid, .name = name, .flags = TYPEFLAG_FOLEAUTOMATION, .dispatch = &dispatch_table<I>()};
}

const TypeLibrary kTavrick{
    .libid = "{24BF5E2C-F0D4-494C-8F71-F893154A1BA3}"_guid,
    .name = "Tavrick",
    .interfaces = {contract<Tavrick::IInstrument>("IInstrument"),
                   contract<Tavrick::IInitializeInstrument>("IInitializeInstrument"),
                   contract<Tavrick::IInitializeInstrumentLocation>("IInitializeInstrumentLocation"),
                   contract<Tavrick::INamedInstrument>("INamedInstrument"),
                   contract<Tavrick::IMonoModuleInstrument>("IMonoModuleInstrument"),
                   contract<Tavrick::IInstrumentEvents>("IInstrumentEvents")},
};
const TypeLibraryAnnouncement kAnnounced{kTavrick};

}  // namespace

// The module has no classes: it registers its library and nothing else.
extern "C" HRESULT DllRegisterServer() { return register_server({}, &kTavrick); }
extern "C" HRESULT DllUnregisterServer() { return unregister_server({}, &kTavrick); }
