// The in-process server Morvane, the remote-control executive: the classes
// KvMain and Gorsatt (both served by the main object), its type library
// MorvaneLib, its message table and the module's entry points. The module's
// exception records go to the exception-log window.
#include "ErrorHandling/Common/handlers.h"
#include "ErrorHandling/Common/log_window.h"
#include "platform/com/class_factory.h"
#include "platform/com/registrar.h"
#include "remote/executive/executive_interfaces.h"
#include "remote/executive/kv_main.h"
#include "remote/parser/executive_messages.h"

#define MORVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace quor::com;
using namespace MorvaneLib;

constexpr WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

const TypeLibrary kTypeLibrary{
    .libid = LIBID_MorvaneLib,
    .major = 1,
    .minor = 0,
    .lcid = 0,
    .name = "MorvaneLib",
    .help_string = "QUOR Morvane 1.0 Type Library",
    .enumerations = {{.name = "ERemoteServerType",
                      .guid = "{55985B46-81F1-415C-89D0-2A771398C8ED}"_guid,
                      .values = {{"RST_UNDEFINED", RST_UNDEFINED},
                                 {"RST_MODULE_INSTRUMENT", RST_MODULE_INSTRUMENT},
                                 {"RST_MULTI_MODULE_INSTRUMENT", RST_MULTI_MODULE_INSTRUMENT},
                                 {"RST_INTEGRATED_INSTRUMENT", RST_INTEGRATED_INSTRUMENT},
                                 {"RST_EXEC_ADAPTER", RST_EXEC_ADAPTER},
                                 {"RST_FAKE_INSTRUMENT", RST_FAKE_INSTRUMENT}}}},
    .interfaces = {{.iid = IKvTelemand::iid,
                    .name = "IKvTelemand",
                    .flags = kDualFlags,
                    .dispatch = &dispatch_table<IKvTelemand>()},
                   {.iid = IGorsatt::iid,
                    .name = "IGorsatt",
                    .flags = kDualFlags,
                    .dispatch = &dispatch_table<IGorsatt>()},
                   {.iid = DIID__IGorsattEvents,
                    .name = "_IGorsattEvents",
                    .kind = TKIND_DISPATCH,
                    .dispatch = &dispatch_table<_IGorsattEvents>()},
                   {.iid = IKvServers::iid,
                    .name = "IKvServers",
                    .flags = kDualFlags,
                    .dispatch = &dispatch_table<IKvServers>()},
                   {.iid = IKvServerEx::iid,
                    .name = "IKvServerEx",
                    .flags = kDualFlags,
                    .dispatch = &dispatch_table<IKvServerEx>()}},
    .coclasses = {{.clsid = CLSID_KvMain,
                   .name = "KvMain",
                   .interfaces = {{IKvTelemand::iid, IMPLTYPEFLAG_FDEFAULT}},
                   .help_string = "QUOR KvMain Class"},
                  {.clsid = CLSID_Gorsatt,
                   .name = "Gorsatt",
                   .interfaces = {{IGorsatt::iid, IMPLTYPEFLAG_FDEFAULT},
                                  {DIID__IGorsattEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}},
                   .help_string = "QUOR Gorsatt Class"},
                  // Made by the executive itself, never through activation.
                  {.clsid = CLSID_KvServers,
                   .name = "KvServers",
                   .flags = 0,
                   .interfaces = {{IKvServers::iid, IMPLTYPEFLAG_FDEFAULT}}},
                  {.clsid = CLSID_KvMonoServerEx,
                   .name = "KvMonoServerEx",
                   .interfaces = {{IKvServerEx::iid, IMPLTYPEFLAG_FDEFAULT}},
                   .help_string = "QUOR KvMonoServerEx Class"}},
};
const TypeLibraryAnnouncement kAnnounced{kTypeLibrary};

// Gorsatt writes no keys of its own: KvMain's registration stands for both.
// A server entry is made by the executive, and by any client through its class.
const ClassRegistration kClasses[] = {
    {.clsid = CLSID_KvMain,
     .description = "QUOR KvMain Class",
     .prog_id = kKvMainProgId,
     .version_independent_prog_id = "QUOR.Morvane.KvMain",
     .programmable = true,
     .threading_model = ThreadingModel::free,
     .type_library = LIBID_MorvaneLib},
    {.clsid = CLSID_KvMonoServerEx,
     .description = "QUOR KvMonoServerEx Class",
     .prog_id = "QUOR.Morvane.KvMonoServerEx.1",
     .version_independent_prog_id = "QUOR.Morvane.KvMonoServerEx",
     .threading_model = ThreadingModel::both,
     .type_library = LIBID_MorvaneLib},
};

// The executive's texts, found by the module's error reports.
const ModuleResources kMessages = quor::remote::ExecutiveMessageResources();

// Installed once when the module is loaded.
[[maybe_unused]] const bool kHandlersInstalled = QuorError::QuorErrorManager::Instance() != nullptr;

// The module's link to the exception-log window; it starts the viewer when
// the first record is written.
QuorError::CLogWindowClient exception_log_window;

}  // namespace

MORVANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::remote::GetKvMainClassObject(clsid, riid, object);
}
MORVANE_EXPORT HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }
MORVANE_EXPORT HRESULT DllRegisterServer() { return register_server(kClasses, &kTypeLibrary); }
MORVANE_EXPORT HRESULT DllUnregisterServer() { return unregister_server(kClasses, &kTypeLibrary); }
