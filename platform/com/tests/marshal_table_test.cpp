// Proxy layouts derived from interface tables: which member each slot of a
// proxy's vtable calls, across a chain of bases, and which interfaces
// cannot be carried.
#include <gtest/gtest.h>

#include "platform/com/marshal_table.h"

using namespace quor::com;

namespace {

struct IBaseProbe : IUnknown {
    static constexpr IID iid = "{5B0E7C21-94A3-4D6E-8F10-2A3B4C5D6E01}"_guid;
    virtual HRESULT First(LONG value) = 0;
    virtual HRESULT Second(BSTR text, LONG* length) = 0;

protected:
    ~IBaseProbe() = default;
};

// Slots 0 to 2 are IUnknown's, 3 and 4 come from IBaseProbe and Third is slot 5. The alias names
// the interface whose own table covers the inherited slots.
struct IDerivedProbe : IBaseProbe {
    static constexpr IID iid = "{5B0E7C21-94A3-4D6E-8F10-2A3B4C5D6E02}"_guid;
    using base = IBaseProbe;
    virtual HRESULT Third(DOUBLE value, VARIANT* result) = 0;

protected:
    ~IDerivedProbe() = default;
};

// A dual interface whose table leaves its second slot out.
struct IGappedProbe : IDispatch {
    static constexpr IID iid = "{5B0E7C21-94A3-4D6E-8F10-2A3B4C5D6E03}"_guid;
    virtual HRESULT get_Listed(LONG* value) = 0;
    // Takes slot 8, between the two listed members at 7 and 9.
    virtual HRESULT Unlisted(LONG value) = 0;
    virtual HRESULT get_Last(LONG* value) = 0;

protected:
    ~IGappedProbe() = default;
};

// Getter and setter share one DISPID but fill two slots, 7 and 8.
struct IDualProbe : IDispatch {
    static constexpr IID iid = "{5B0E7C21-94A3-4D6E-8F10-2A3B4C5D6E04}"_guid;
    virtual HRESULT get_Value(LONG* value) = 0;
    virtual HRESULT put_Value(LONG value) = 0;

protected:
    ~IDualProbe() = default;
};

}  // namespace

// The specializations stand outside the unnamed namespace, and before kKnown, because they must be
// declared before anything would instantiate the general template.
template <>
const DispatchTable& quor::com::dispatch_table<IBaseProbe>() {
    static const DispatchTable table{
        method(1, "First", &IBaseProbe::First),
        method(2, "Second", &IBaseProbe::Second),
    };
    return table;
}
template <>
const DispatchTable& quor::com::dispatch_table<IDerivedProbe>() {
    // Lists only the interface's own member; First and Second stay in the table of IBaseProbe.
    static const DispatchTable table{method(3, "Third", &IDerivedProbe::Third)};
    return table;
}
template <>
const DispatchTable& quor::com::dispatch_table<IGappedProbe>() {
    // The DISPIDs run on without a gap, so only the member pointers can show that a slot is
    // missing.
    static const DispatchTable table{
        prop_get(1, "Listed", &IGappedProbe::get_Listed),
        prop_get(2, "Last", &IGappedProbe::get_Last),
    };
    return table;
}
template <>
const DispatchTable& quor::com::dispatch_table<IDualProbe>() {
    static const DispatchTable table{
        prop_get(1, "Value", &IDualProbe::get_Value),
        prop_put(1, "Value", &IDualProbe::put_Value),
    };
    return table;
}

namespace {

// Makes the three interfaces known to the lookups below. IBaseProbe is not listed, yet the first
// test finds it through IDerivedProbe.
const MarshalledInterfaces<IDerivedProbe, IGappedProbe, IDualProbe> kKnown;

// The member name at each slot past IUnknown/IDispatch.
std::vector<std::string> member_names(const ProxyLayout& layout) {
    std::vector<std::string> names;
    // The members are indexed by absolute vtable slot, so the walk starts past the inherited ones.
    // A slot without a member yields "?" and the later names keep their places.
    for (std::size_t slot = layout.interface->first_member_slot(); slot < layout.members.size(); ++slot)
        names.emplace_back(layout.members[slot] ? layout.members[slot]->name() : "?");
    return names;
}

TEST(MarshalTable, SlotsFollowTheChainOfBases) {
    const ProxyLayout* derived = proxy_layout(IDerivedProbe::iid);
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(member_names(*derived), (std::vector<std::string>{"First", "Second", "Third"}));
    // Three slots of IUnknown and three members.
    EXPECT_EQ(derived->entries.size(), 6u);
    EXPECT_EQ(derived->tables[5], &dispatch_table<IDerivedProbe>());
    EXPECT_EQ(derived->tables[3], &dispatch_table<IBaseProbe>()) << "a base member is called through its own table";
    EXPECT_EQ(find_marshalled_interface(IBaseProbe::iid)->base, find_marshalled_interface(IID_IUnknown))
        << "the base is made known with its derived interface";

    const ProxyLayout* dual = proxy_layout(IDualProbe::iid);
    ASSERT_NE(dual, nullptr);
    EXPECT_EQ(member_names(*dual), (std::vector<std::string>{"Value", "Value"}));
    // IDispatch fills slots 0 to 6, so the first member is at 7.
    EXPECT_EQ(dual->members[7]->kind(), MemberKind::get);
    EXPECT_EQ(dual->members[8]->kind(), MemberKind::put);
    EXPECT_TRUE(dual->interface->type_info) << "a dual interface has type information";
    // The vtable carries the type of the interface in front of its slots.
    EXPECT_EQ(dual->vtable_pointer()[-1], static_cast<const void*>(&typeid(IDualProbe)));
}

TEST(MarshalTable, InterfacesThatCannotBeCarried) {
    // Get_Last has an entry, but the unnamed slot before it is enough to refuse the whole
    // interface.
    EXPECT_EQ(proxy_layout(IGappedProbe::iid), nullptr) << "a slot no entry names";
    EXPECT_EQ(proxy_layout("{5B0E7C21-94A3-4D6E-8F10-2A3B4C5D6EFF}"_guid), nullptr) << "not known here";
    const ProxyLayout* dispatch = proxy_layout(IID_IDispatch);
    ASSERT_NE(dispatch, nullptr);
    // The three slots of IUnknown and the four of IDispatch, with no members after them.
    EXPECT_EQ(dispatch->entries.size(), 7u);
}

// Each module announces the tables it holds; when one unloads, what it
// announced is withdrawn and another module's announcement serves.
TEST(MarshalTable, AWithdrawnAnnouncementGivesWayToAnother) {
    // A copy, since the record is withdrawn below and then announced again from it.
    const MarshalledInterface own = *find_marshalled_interface(IDualProbe::iid);
    // Same contents as the real table at another address, so comparing pointers tells which
    // announcement serves. It is static because layouts keep its address beyond this scope.
    static const DispatchTable other_copy{
        prop_get(1, "Value", &IDualProbe::get_Value),
        prop_put(1, "Value", &IDualProbe::put_Value),
    };
    MarshalledInterface other = own;
    other.table = &other_copy;
    detail::announce_interface(other);
    const ProxyLayout* first = proxy_layout(IDualProbe::iid);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tables[7], own.table) << "the first announcement serves";

    // Withdraws one announcement and not the interface: the other one for the same IID remains and
    // takes over.
    detail::withdraw_interface(own);
    const ProxyLayout* second = proxy_layout(IDualProbe::iid);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->tables[7], &other_copy);
    // The first layout must stay readable after its announcement is gone, since a live proxy may
    // still point into it.
    EXPECT_EQ(first->interface->iid, IDualProbe::iid) << "a proxy made before still reads its layout";

    detail::announce_interface(own);  // as it was, for the tests after this one
    // Both were announced until here; with the other withdrawn, lookups return to the original
    // table.
    detail::withdraw_interface(other);
    EXPECT_EQ(proxy_layout(IDualProbe::iid)->tables[7], own.table);
    // This was the last announcement, so now the interface itself is unknown.
    detail::withdraw_interface(own);
    EXPECT_EQ(find_marshalled_interface(IDualProbe::iid), nullptr) << "nobody announces it any more";
    // Leaves a single announcement, as kKnown made it, because another test looks up IDualProbe as
    // well.
    detail::announce_interface(own);
}

}  // namespace
