#pragma once
// The server's type library: the object-model interfaces and enumerations
// that its layer objects share. The server module registers it with its
// classes (register_server(classes, &PirrowTypeLibrary())); while this
// library is loaded the description is announced to the process.
#include <string>
#include <string_view>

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

// A dual interface as the library describes it: named as the class, with
// `help`.
template <class I>
quor::com::InterfaceDescription DescribeDualInterface(std::string help) {
    return {.iid = I::iid,
            .name = std::string(quor::com::detail::type_name<I>()),
            .kind = TKIND_DISPATCH,
            .flags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION,
            .dispatch = &quor::com::dispatch_table<I>(),
            .help_string = std::move(help)};
}

// The events dispinterface of the interface named `owner`.
template <class Events>
quor::com::InterfaceDescription DescribeEvents(std::string_view owner) {
    quor::com::InterfaceDescription events = DescribeDualInterface<Events>(
        "Defines events that could be thrown by the " + std::string(owner) + " interface.");
    events.flags = TYPEFLAG_FDISPATCHABLE;
    return events;
}

// A dual interface, or (events) an outgoing dispinterface, without help: the
// entries whose description gives them none.
template <class I>
quor::com::InterfaceDescription DescribeInterface(bool events = false) {
    quor::com::InterfaceDescription described = DescribeDualInterface<I>({});
    if (events) described.flags = TYPEFLAG_FDISPATCHABLE;
    return described;
}

// The class Com<name> of the value list I<name>, with that one interface.
template <class I>
quor::com::CoclassDescription DescribeListClass(REFCLSID clsid) {
    const std::string name(quor::com::detail::type_name<I>());
    return {.clsid = clsid,
            .name = "Com" + name.substr(1),
            .interfaces = {{I::iid, IMPLTYPEFLAG_FDEFAULT}},
            .help_string = "Implements the functionality of the " + name + " interface."};
}

}  // namespace quor::transport
