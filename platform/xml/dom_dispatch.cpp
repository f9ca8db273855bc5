// The DOM's dispatch tables. The system's code calls the DOM through its
// vtables, so the tables are empty: IDispatch finds no member by name or
// DISPID. Members go here when a caller needs them through Automation.
#include "platform/xml/dom_internal.h"

namespace {

template <class I>
const quor::com::DispatchTable& empty_table() {
    static const quor::com::DispatchTable table{std::initializer_list<quor::com::Member>{}};
    return table;
}

}  // namespace

#define QUOR_XML_EMPTY_TABLE(I) \
    template <>                 \
    const quor::com::DispatchTable& quor::com::dispatch_table<I>() { return empty_table<I>(); }
QUOR_XML_DOM_INTERFACES(QUOR_XML_EMPTY_TABLE)
