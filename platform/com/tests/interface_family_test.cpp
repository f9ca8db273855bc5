// Interfaces made from one template: members written once, and each
// instance its own IID, name, table, type information and marshal
// description.
#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

using namespace quor::com;

namespace {

// The tag supplies the IID and name, and the members are written once. Each instantiation is a
// separate type, so whatever is keyed on the interface type is kept per instance.
template <class Tag>
struct IListOf : IDispatch {
    static constexpr IID iid = Tag::iid;
    static constexpr std::string_view interface_name = Tag::name;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_Item(LONG index, VARIANT* item) = 0;
    virtual HRESULT get__NewEnum(IUnknown** items) = 0;

    // Pairs each member with its dispatch id. Id 0 is the default member and -4 is the standard id
    // for the enumerator, so changing either alters how automation clients find them. Inside the
    // template, IListOf means the current instance, so the member pointers belong to that
    // interface.
    static DispatchTable family_table() {
        return {prop_get(1, "Count", &IListOf::get_Count), prop_get(0, "Item", &IListOf::get_Item),
                prop_get(-4, "_NewEnum", &IListOf::get__NewEnum)};
    }

protected:
    ~IListOf() = default;
};

// The two tags' IIDs differ only in the last digit and serve as compile-time constants; no tag
// object is created.
struct FramingTag {
    static constexpr IID iid = "{6D1F3B82-5A47-4C09-9E3D-2B8A7C1E0F51}"_guid;
    static constexpr const char* name = "IFramingList";
};
struct RateTag {
    static constexpr IID iid = "{6D1F3B82-5A47-4C09-9E3D-2B8A7C1E0F52}"_guid;
    static constexpr const char* name = "IRateList";
};
using IFramingList = IListOf<FramingTag>;
using IRateList = IListOf<RateTag>;

template <class I>
class Numbers : public ComObject<Numbers<I>, I> {
public:
    HRESULT get_Count(LONG* count) override {
        *count = 3;
        return S_OK;
    }
    HRESULT get_Item(LONG index, VARIANT* item) override {
        item->vt = VT_I4;
        // Derived from the index, so a result shows that the argument arrived: index 2 gives 20.
        item->lVal = index * 10;
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown** items) override {
        *items = nullptr;
        return E_NOTIMPL;
    }
};

std::u16string type_name_of(ITypeInfo* info) {
    BSTR name = nullptr;
    EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    // Copied before the BSTR is freed, because the caller owns the name and the view only points
    // into it.
    std::u16string copy(bstr_view(name));
    SysFreeString(name);
    return copy;
}

TEST(InterfaceFamily, EachInstanceDescribesItselfUnderItsOwnIidAndName) {
    // Compares addresses, since each instance must have a table of its own even though both list
    // the same members.
    EXPECT_NE(&dispatch_table<IFramingList>(), &dispatch_table<IRateList>());
    EXPECT_EQ(dispatch_table<IFramingList>().id_of(u"_NewEnum"), -4);
    // The lower-case spelling finds "Count", so name lookup ignores case.
    EXPECT_EQ(dispatch_table<IRateList>().id_of(u"count"), 1);

    const struct {
        ITypeInfo* info;
        IID iid;
        std::u16string name;
    } types[] = {{interface_type_info<IFramingList>(), FramingTag::iid, u"IFramingList"},
                 {interface_type_info<IRateList>(), RateTag::iid, u"IRateList"}};
    for (const auto& t : types) {
        ASSERT_NE(t.info, nullptr);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(t.info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->guid, t.iid);
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
        // The attributes belong to the type information and must be handed back to it, so the
        // checks that read them come first.
        t.info->ReleaseTypeAttr(attr);
        EXPECT_EQ(type_name_of(t.info), t.name);
    }

    const MarshalledInterface& framing = marshal_interface<IFramingList>();
    const MarshalledInterface& rate = marshal_interface<IRateList>();
    EXPECT_EQ(framing.iid, FramingTag::iid);
    EXPECT_EQ(rate.iid, RateTag::iid);
    // Compares pointers: the marshal description refers to the interface's one dispatch table and
    // not to a copy.
    EXPECT_EQ(framing.table, &dispatch_table<IFramingList>());
    EXPECT_EQ(rate.table, &dispatch_table<IRateList>());
}

TEST(InterfaceFamily, AnObjectOfOneInstanceAnswersOnlyItsIidAndServesTheSharedMembers) {
    CComPtr<Numbers<IRateList>> rates;
    ASSERT_EQ(Numbers<IRateList>::CreateInstance(&rates), S_OK);
    CComPtr<IFramingList> other;
    // The IID follows from the pointer's type. Having the same members is not enough, because the
    // object answers by IID.
    EXPECT_EQ(rates->QueryInterface(&other), E_NOINTERFACE);
    CComPtr<IRateList> list;
    ASSERT_EQ(rates->QueryInterface(&list), S_OK);

    LPOLESTR name = const_cast<LPOLESTR>(u"Item");
    // Starts at 99 because the expected id is 0, which a zeroed variable would match even if
    // nothing were written.
    DISPID id = 99;
    ASSERT_EQ(list->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 0);
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = 2;
    // One positional argument and no named ones.
    DISPPARAMS params{&index, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    // Id 0 with a property get leads to get_Item(2), whose last parameter comes back as the result
    // instead of being passed as an argument.
    ASSERT_EQ(list->Invoke(0, IID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 20);
}

}  // namespace
