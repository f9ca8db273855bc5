#include "instruments/transport/framework/com/pirrow_type_library.h"

#include "instruments/transport/database/db_data_base.h"
#include "instruments/transport/framework/com/com_base.h"
#include "instruments/transport/framework/com/com_collection_types.h"
#include "instruments/transport/framework/com/object_model_interfaces.h"

namespace quor::transport {
namespace {

template <class I>
quor::com::InterfaceDescription dual(std::string help) {
    return {.iid = I::iid,
            .name = std::string(quor::com::detail::type_name<I>()),
            .kind = TKIND_DISPATCH,
            .flags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION,
            .dispatch = &quor::com::dispatch_table<I>(),
            .help_string = std::move(help)};
}

quor::com::TypeLibrary Describe() {
    quor::com::TypeLibrary library{.libid = LIBID_PirrowLib,
                                   .major = 1,
                                   .minor = 0,
                                   .name = "PirrowLib",
                                   .help_string = "QUOR Pirrow 1.0 Type Library"};
    library.enumerations = {{.name = "EObjectState",
                             .guid = GUID_EObjectState,
                             .values = {{"ObjectStateUnsupported", ObjectStateUnsupported},
                                        {"ObjectStateUnapplicable", ObjectStateUnapplicable},
                                        {"ObjectStateReadOnly", ObjectStateReadOnly},
                                        {"ObjectStateEditable", ObjectStateEditable},
                                        {"ObjectStatePending", ObjectStatePending}}}};
    library.interfaces = {
        dual<IBaseObject>("IBaseObject Interface"),
        dual<IBaseConfiguration>("IBaseConfiguration Interface"),
        dual<IBaseInjection>("IBaseInjection Interface"),
        {.iid = IBaseObjectEvents::iid,
         .name = "IBaseObjectEvents",
         .kind = TKIND_DISPATCH,
         .flags = TYPEFLAG_FDISPATCHABLE,
         .dispatch = &quor::com::dispatch_table<IBaseObjectEvents>(),
         .help_string = "IBaseObjectEvents Interface"},
    };
    AddCollectionAndItemTypes(library);
    return library;
}

}  // namespace

const quor::com::TypeLibrary& PirrowTypeLibrary() {
    static const quor::com::TypeLibrary library = Describe();
    return library;
}

namespace {
const quor::com::TypeLibraryAnnouncement kAnnounced{PirrowTypeLibrary()};
}

}  // namespace quor::transport
