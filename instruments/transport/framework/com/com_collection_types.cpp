/*
 * Adds the alarm state enumeration, the three item interfaces and one interface per row of
 * QUOR_COLLECTIONS to a type library that the caller supplies. It appends to what is there, so a
 * second call on the same library would enter them all twice.
 */
#include "instruments/transport/framework/com/com_collection_types.h"

#include <string>

#include "instruments/transport/framework/com/com_collection_interfaces.h"
#include "instruments/transport/framework/com/com_item_interfaces.h"

namespace quor::transport {

namespace {

template <class I>
quor::com::InterfaceDescription dual_interface(std::string name) {
    // Built before the name is moved into the description below; after the move the name could no
    // longer be relied on.
    std::string help = name + " Interface";
    return {.iid = I::iid,
            .name = std::move(name),
            .kind = TKIND_DISPATCH,
            .flags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION,
            .dispatch = &quor::com::dispatch_table<I>(),
            .help_string = std::move(help)};
}

}  // namespace

void AddCollectionAndItemTypes(quor::com::TypeLibrary& library) {
    library.enumerations.push_back({.name = "EAlarmState",
                                    .guid = GUID_EAlarmState,
                                    .values = {{"AlarmStateInactive", 0}, {"AlarmStateAbsent", 1}, {"AlarmStatePresent", 2}}});
    library.interfaces.push_back(dual_interface<IAlarm>("IAlarm"));
    library.interfaces.push_back(dual_interface<IError>("IError"));
    library.interfaces.push_back(dual_interface<ICounter>("ICounter"));
// Of a row's five columns just the interface is used, once as a type and once as its name in text,
// so a new row is described here without further edits.
#define QUOR_DESCRIBE(cls, kind, itf, iid_value, clsid_value) library.interfaces.push_back(dual_interface<itf>(#itf));
    QUOR_COLLECTIONS(QUOR_DESCRIBE)
#undef QUOR_DESCRIBE
}

}  // namespace quor::transport
