/*
 * Supplies the dispatch tables of the instrument object: one method for its two incoming
 * interfaces and two progress events for the outgoing one. Each table is built on first use and
 * kept for the life of the process.
 */
#include "instruments/transport/object_model/pirrow_interfaces.h"

namespace quor::transport {
namespace {

// Builds the entry for both incoming tables, so that its ID, name and parameter names cannot drift
// apart.
quor::com::Member GetInterfaceInstanceMember() {
    return quor::com::method(DISPID_GetInterfaceInstance, "GetInterfaceInstance",
                             &IBaseProtocolInstrument::GetInterfaceInstance)
        .help({}, "interfaceKey, ppIDispatch");
}

}  // namespace
}  // namespace quor::transport

using namespace quor::transport;

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IBaseProtocolInstrument>() {
    static const DispatchTable table{GetInterfaceInstanceMember()};
    return table;
}

// IPirrow adds nothing: its table is its base's.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IPirrow>() {
    static const DispatchTable table{GetInterfaceInstanceMember()};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IPirrowEvents>() {
    static const DispatchTable table{
        event<LONG, LONG>(DISPID_NotifyFwUpdateProgress, "NotifyFwUpdateProgress").help({}, "progress, fwUpdateState"),
        event<LONG, LONG>(DISPID_NotifyPwUpUpdateProgress, "NotifyPwUpUpdateProgress")
            .help({}, "progress, pwUpUpdateState"),
    };
    return table;
}
