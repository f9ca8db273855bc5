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

// The names of Item's parameters in the family.
inline constexpr std::string_view kFamilyItemNames = "Index, pVal";

// The help of the three members, in the order _NewEnum, Item, Count; only the
// lists whose library entries give it carry it.
struct CollectionHelp {
    std::string_view new_enum, item, count;
};
inline constexpr CollectionHelp kNoCollectionHelp{};
inline constexpr CollectionHelp kDescribedCollectionHelp{
    "Provides a means to iterate through the collection. Used by automation clients.",
    "Retrieves the element found at the specified index of the collection.",
    "Retrieves the number of elements found in the collection."};

template <class Element>
struct ICollectionOf : IDispatch {
    using element_type = Element;

    virtual HRESULT get__NewEnum(IUnknown** items) = 0;
    virtual HRESULT get_Item(LONG index, Element* item) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;

    static quor::com::DispatchTable family_table() { return members(kFamilyItemNames, kNoCollectionHelp); }
    // `item_names`: the parameters of Item, and `help` the members' help, as
    // the list's library entry gives them.
    static quor::com::DispatchTable members(std::string_view item_names, const CollectionHelp& help) {
        using namespace quor::com;
        return {prop_get(DISPID_NEWENUM, "_NewEnum", &ICollectionOf::get__NewEnum).help(help.new_enum, "ppUnk"),
                prop_get(DISPID_VALUE, "Item", &ICollectionOf::get_Item).help(help.item, item_names),
                prop_get(1, "Count", &ICollectionOf::get_Count).help(help.count, "pVal")};
    }

protected:
    ~ICollectionOf() = default;
};

namespace quor::transport::collection_kind {
using Long = LONG;
using Bstr = BSTR;
using IDispatch = ::IDispatch*;
}  // namespace quor::transport::collection_kind

// The names of Item's parameters in a list of the table; one whose entry
// words them otherwise says so here.
template <class List>
inline constexpr std::string_view kCollectionItemNames = kFamilyItemNames;
struct IPatternList;
template <>
inline constexpr std::string_view kCollectionItemNames<IPatternList> = "index";

// The help of a list's members; the lists whose entries give it say so here.
template <class List>
inline constexpr CollectionHelp kCollectionMemberHelp = kNoCollectionHelp;
struct ISdtLayerList;
struct ISdtTriggerList;
template <>
inline constexpr CollectionHelp kCollectionMemberHelp<ISdtLayerList> = kDescribedCollectionHelp;
template <>
inline constexpr CollectionHelp kCollectionMemberHelp<ISdtTriggerList> = kDescribedCollectionHelp;

#define QUOR_COLLECTION_INTERFACE(cls, kind, itf, iid_value, clsid_value, ...)                \
    struct itf : ICollectionOf<quor::transport::collection_kind::kind> {                 \
        static constexpr IID iid = iid_value;                                            \
        static constexpr std::string_view interface_name = #itf;                         \
        static quor::com::DispatchTable family_table() {                                    \
            return members(kCollectionItemNames<itf>, kCollectionMemberHelp<itf>);           \
        }                                                                                    \
                                                                                         \
    protected:                                                                           \
        ~itf() = default;                                                                \
    };                                                                                   \
    inline const quor::com::MarshalledInterfaces<itf> k##itf##Marshalled;
QUOR_COLLECTIONS(QUOR_COLLECTION_INTERFACE)
#undef QUOR_COLLECTION_INTERFACE
