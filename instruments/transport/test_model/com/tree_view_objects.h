#pragma once
// What the view classes of the tree share: the out-parameter check, the
// level conversions written once, and the creation of a bound object or of
// a list of bound objects handed to a client.
#include <cstdint>

#include "instruments/transport/object_model/com_instrument_error_info.h"
#include "instruments/transport/test_model/tm_position.h"
#include "platform/com/com_ptr.h"

namespace quor::transport {

inline void RequireOut(const void* out) {
    if (!out) ComInstrumentErrorInfo::Throw(E_POINTER);
}

// Clients count levels from 1; 0 and -1 both mean "not used".
inline TmPosition PositionIntoTree(LONG l1, LONG l2, LONG l3, LONG l4, LONG l5) {
    TmPosition position;
    position.SetFromOneBased(l1, l2, l3, l4, l5);
    return position;
}

inline LONG LevelOutOfTree(std::int32_t stored) { return stored == -1 ? -1 : stored + 1; }

// Fails the method with the creation's HRESULT.
inline void RequireCreated(HRESULT created) {
    if (FAILED(created)) ComInstrumentErrorInfo::Throw(created);
}

// A new T, bound by `bind`, with one reference for the caller.
template <class T, class Bind>
T* Made(Bind&& bind) {
    CComPtr<T> made;
    RequireCreated(T::CreateInstance(&made.p));
    bind(*made);
    return made.Detach();
}

// A new list with one new Item per element of `range`, each bound by
// `bind`, with one reference for the caller; what was made is released
// when a creation fails.
template <class List, class Item, class Range, class Bind>
List* MadeList(const Range& range, Bind&& bind) {
    CComPtr<List> list;
    RequireCreated(List::CreateInstance(&list.p));
    for (const auto& element : range) {
        CComPtr<Item> item;
        RequireCreated(Item::CreateInstance(&item.p));
        bind(*item, element);
        list->Add(item.p);
    }
    return list.Detach();
}

}  // namespace quor::transport
