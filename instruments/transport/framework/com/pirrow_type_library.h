#pragma once
// The server's type library: the object-model interfaces and enumerations
// that its layer objects share. The server module registers it with its
// classes (register_server(classes, &PirrowTypeLibrary())); while this
// library is loaded the description is announced to the process.
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/typelib.h"

namespace quor::transport {

const quor::com::TypeLibrary& PirrowTypeLibrary();

// What a higher target adds to the description: kept at namespace scope
// beside that target's interfaces, so that the library describes them
// whenever the target is linked, and nothing moves below it.
class PirrowTypeLibraryPart {
public:
    explicit PirrowTypeLibraryPart(void (*add)(quor::com::TypeLibrary& library));
};

// A dual interface, or (events) a dispinterface, as the library describes
// it: named as the class, "<name> Interface" its help.
template <class I>
quor::com::InterfaceDescription DescribeInterface(bool events = false) {
    std::string name(quor::com::detail::type_name<I>());
    std::string help = name + " Interface";
    return {.iid = I::iid,
            .name = std::move(name),
            .kind = TKIND_DISPATCH,
            .flags = static_cast<WORD>(events ? TYPEFLAG_FDISPATCHABLE
                                              : TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION),
            .dispatch = &quor::com::dispatch_table<I>(),
            .help_string = std::move(help)};
}

}  // namespace quor::transport
