// The remote-server type library DrummelLib, carried and registered by this
// module, so that a browser of an instrument server's library follows its
// class's remote-server interfaces here. Like the instrument contract's, the
// interfaces are IUnknown-based with Automation's types only, described as
// Automation interfaces; the positions that the system does not use are not
// described. The module makes the interfaces known while it is loaded, so
// that their entries derive from IUnknown.
#include "outside/drummel/drummel_lib.h"
#include "platform/com/marshal_table.h"
#include "platform/com/registrar.h"
#include "platform/com/typelib.h"

namespace {

using namespace quor::com;

const TypeLibrary kDrummel{
    .libid = "{35CE4CE7-06D7-4A26-8822-A9B61DEC3AFB}"_guid,
    .name = "DrummelLib",
    .interfaces = {{.iid = DrummelLib::IKvRemoteServer::iid,
                    .name = "IKvRemoteServer",
                    .flags = TYPEFLAG_FOLEAUTOMATION,
                    .dispatch = &dispatch_table<DrummelLib::IKvRemoteServer>()},
                   {.iid = DrummelLib::IKvScpiModel::iid,
                    .name = "IKvScpiModel",
                    .flags = TYPEFLAG_FOLEAUTOMATION,
                    .dispatch = &dispatch_table<DrummelLib::IKvScpiModel>()}},
};
const TypeLibraryAnnouncement kAnnounced{kDrummel};
const MarshalledInterfaces<DrummelLib::IKvRemoteServer, DrummelLib::IKvScpiModel> kMarshalled;

}  // namespace

// The module has no classes: it registers its library and nothing else.
extern "C" HRESULT DllRegisterServer() { return register_server({}, &kDrummel); }
extern "C" HRESULT DllUnregisterServer() { return unregister_server({}, &kDrummel); }
