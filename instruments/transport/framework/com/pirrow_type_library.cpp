/*
 * Builds the process's one description of the server's type library and announces it. The base
 * interfaces come first, then the collections and items, then whatever PirrowTypeLibraryPart
 * objects add. All of them reach the same function-local static through Described, so the order in
 * which units initialise their statics does not matter.
 */
#include "instruments/transport/framework/com/pirrow_type_library.h"

#include "instruments/transport/database/db_data_base.h"
#include "instruments/transport/framework/com/com_base.h"
#include "instruments/transport/framework/com/com_collection_types.h"
#include "instruments/transport/framework/com/object_model_interfaces.h"

namespace quor::transport {
namespace {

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
        DescribeInterface<IBaseObject>(),
        DescribeInterface<IBaseConfiguration>(),
        DescribeInterface<IBaseInjection>(),
        DescribeInterface<IBaseObjectEvents>(true),
    };
    AddCollectionAndItemTypes(library);
    return library;
}

// With the parts of the higher targets linked, which add theirs while the
// process starts.
quor::com::TypeLibrary& Described() {
    // The first caller builds the library, whether that is a part or the announcement below. C++
    // makes this initialisation thread-safe, but later additions take no lock.
    static quor::com::TypeLibrary library = Describe();
    return library;
}

}  // namespace

const quor::com::TypeLibrary& PirrowTypeLibrary() { return Described(); }

// Changes the shared library in place and stores nothing, so parts belong at namespace scope,
// where they run before other threads read the description.
PirrowTypeLibraryPart::PirrowTypeLibraryPart(void (*add)(quor::com::TypeLibrary& library)) { add(Described()); }

namespace {
// Lives as long as this library is loaded. It is given the shared object itself, not a finished
// copy made here.
const quor::com::TypeLibraryAnnouncement kAnnounced{PirrowTypeLibrary()};
}

}  // namespace quor::transport
