// The dispatch tables of the interfaces config_store.h declares: made once here, not
// in every file that includes it.
#include "outside/config_store/config_store.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QuorConfigLib::INodeValues>() {
    using I = QuorConfigLib::INodeValues;
    static const DispatchTable table{
        method(1, "Exists", &I::Exists, {VT_EMPTY, VT_BOOL}),
        prop_get(DISPID_VALUE, "Item", &I::get_Item),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QuorConfigLib::INode>() {
    static const DispatchTable table{
        prop_get(1, "Values", &QuorConfigLib::INode::get_Values),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QuorConfigLib::INodeFactory>() {
    static const DispatchTable table{
        method(1, "NodeFromID", &QuorConfigLib::INodeFactory::NodeFromID),
    };
    return table;
}
