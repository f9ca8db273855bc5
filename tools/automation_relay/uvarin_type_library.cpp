#include "tools/automation_relay/uvarin_type_library.h"

#include "tools/automation_relay/uvarin_interfaces.h"

namespace {

using namespace UVARINLib;
using quor::com::InterfaceDescription;

// Reached through the vtable only, yet automation-compatible: the library
// describes its members so that the interface travels.
template <class I>
InterfaceDescription Automated(std::string name, WORD flags, TYPEKIND kind) {
    return {.iid = I::iid,
            .name = name,
            .kind = kind,
            .flags = flags,
            .dispatch = &quor::com::dispatch_table<I>()};
}

}  // namespace

const quor::com::TypeLibrary kUvarinLib{
    .libid = LIBID_UVARINLib,
    .major = 1,
    .minor = 0,
    .lcid = 0x409,
    .name = "UVARINLib",
    .enumerations = {{.name = "EKvStatus",
                      .guid = EKvStatusGuid,
                      .values = {{"STATUS_SUCCESS", STATUS_SUCCESS},
                                 {"STATUS_ERROR", STATUS_ERROR},
                                 {"STATUS_INPROGRESS", STATUS_INPROGRESS},
                                 {"STATUS_ERROR_QUERY", STATUS_ERROR_QUERY}}}},
    .interfaces =
        {
            Automated<IUvarinObject>("IUvarinObject",
                                     TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION,
                                     TKIND_DISPATCH),
            Automated<_IUvarinObjectEvents>("_IUvarinObjectEvents", TYPEFLAG_FOLEAUTOMATION, TKIND_INTERFACE),
            Automated<IUvarinObjectResponse>("IUvarinObjectResponse", TYPEFLAG_FOLEAUTOMATION, TKIND_INTERFACE),
        },
    .coclasses = {quor::com::CoclassDescription{
        .clsid = CLSID_UvarinObject,
        .name = "UvarinObject",
        .interfaces = {{IUvarinObject::iid, IMPLTYPEFLAG_FDEFAULT},
                       {_IUvarinObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                       {IUvarinObjectResponse::iid, 0}}}},
};

// Known while the program or UvarinPS.so is loaded: the module the library
// is registered with answers LoadRegTypeLib, and the program its own
// objects' type information.
const quor::com::TypeLibraryAnnouncement kUvarinLibAnnounced{kUvarinLib};
