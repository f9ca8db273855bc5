#pragma once
// The object-model host of the test local server: it hands a client in
// another process the server's collections and items, made in its own
// process, so that the client reaches them only through proxies.
#include <type_traits>

#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

struct IObjectModelHost : IDispatch {
    static constexpr IID iid = "{5E0A7C31-94B2-4D86-A1F3-6C2B8E9D0A41}"_guid;
    // A new collection of the class of the collection table's `row` (1-based,
    // in the table's order) with `count` elements: numbers count..1 added as
    // a set (so 1..count), texts "Member 1".."Member <count>" in order, or
    // `count` error items.
    virtual HRESULT Collection(LONG row, LONG count, IDispatch** list) = 0;
    // Items of a statistic object whose error count is 1234, whose alarm is
    // present for 17 s and whose counter totals 5,000,000,000.
    virtual HRESULT Error(IError** item) = 0;
    virtual HRESULT Alarm(IAlarm** item) = 0;
    virtual HRESULT Counter(ICounter** item) = 0;
    virtual HRESULT get_ProcessId(LONG* id) = 0;
    // The server's objects still alive (collections, items, hosts and the
    // injection object, which lives as long as the server).
    virtual HRESULT get_Objects(LONG* count) = 0;
    // The server's one injection object, the owner of its database object
    // "E1Tx"/"Injection" over the module peer, with editable members.
    virtual HRESULT Injection(IBaseInjection** object) = 0;

protected:
    ~IObjectModelHost() = default;
};

template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<IObjectModelHost>() {
    static const DispatchTable table{
        method(1, "Collection", &IObjectModelHost::Collection),
        method(3, "Error", &IObjectModelHost::Error),
        method(4, "Alarm", &IObjectModelHost::Alarm),
        method(5, "Counter", &IObjectModelHost::Counter),
        prop_get(6, "ProcessId", &IObjectModelHost::get_ProcessId),
        prop_get(7, "Objects", &IObjectModelHost::get_Objects),
        method(8, "Injection", &IObjectModelHost::Injection),
    };
    return table;
}

inline const quor::com::MarshalledInterfaces<IObjectModelHost> kObjectModelHostInterfaces;

inline constexpr CLSID kObjectModelHostClass = "{5E0A7C31-94B2-4D86-A1F3-6C2B8E9D0A42}"_guid;

// The 1-based row of collection interface Itf in the collection table, the
// `row` that Collection takes.
template <class Itf>
LONG CollectionRow() {
    LONG row = 0;
    LONG found = 0;
#define QUOR_ROW(cls, kind, itf, iid_value, clsid_value, ...) \
    ++row;                                              \
    if (std::is_same_v<Itf, itf>) found = row;
    QUOR_COLLECTIONS(QUOR_ROW)
#undef QUOR_ROW
    return found;
}
