#pragma once
// The collection interfaces: one dual interface per row of the collection
// table, each with its own IID and name and the same three members.
//
//   slot 7  DISPID -4  _NewEnum  get  a new IEnumVARIANT
//   slot 8  DISPID 0   Item      get  the element at a 1-based index
//   slot 9  DISPID 1   Count     get  the number of elements
//
// Item answers a LONG, a BSTR or an IDispatch by the row's kind.
#include <string_view>

#include "instruments/transport/object_model/com_collection_table.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

template <class Element>
struct ICollectionOf : IDispatch {
    using element_type = Element;

    virtual HRESULT get__NewEnum(IUnknown** items) = 0;
    virtual HRESULT get_Item(LONG index, Element* item) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;

    static quor::com::DispatchTable family_table() {
        using namespace quor::com;
        return {prop_get(DISPID_NEWENUM, "_NewEnum", &ICollectionOf::get__NewEnum)
                    .help("Provides a means to iterate through the collection. Used by automation clients.", "ppUnk"),
                prop_get(DISPID_VALUE, "Item", &ICollectionOf::get_Item)
                    .help("Retrieves the element found at the specified index of the collection.", "Index, pVal"),
                prop_get(1, "Count", &ICollectionOf::get_Count)
                    .help("Retrieves the number of elements found in the collection.", "pVal")};
    }

protected:
    ~ICollectionOf() = default;
};

namespace quor::transport::collection_kind {
using Long = LONG;
using Bstr = BSTR;
using IDispatch = ::IDispatch*;
}  // namespace quor::transport::collection_kind

#define QUOR_COLLECTION_INTERFACE(cls, kind, itf, iid_value, clsid_value, ...)                \
    struct itf : ICollectionOf<quor::transport::collection_kind::kind> {                 \
        static constexpr IID iid = iid_value;                                            \
        static constexpr std::string_view interface_name = #itf;                         \
                                                                                         \
    protected:                                                                           \
        ~itf() = default;                                                                \
    };                                                                                   \
    inline const quor::com::MarshalledInterfaces<itf> k##itf##Marshalled;
QUOR_COLLECTIONS(QUOR_COLLECTION_INTERFACE)
#undef QUOR_COLLECTION_INTERFACE
