// The collection and item interfaces as a client sees them: where each
// member sits in the vtable and under which DISPID, each interface under its
// own IID and name, and each one carried across processes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_collection_types.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/generic_copy.h"
#include "platform/com/bstr.h"
#include "platform/com/guid_text.h"
#include "platform/com/variant.h"

using namespace quor::com;
using namespace quor::transport;

namespace {

// One row of the collection table. The three texts are the macro arguments turned into strings, so
// they follow the spelling in the table, while `table` points at the dispatch table itself rather
// than a copy. `type_info` holds the function and not its result, so type information is asked for
// only in the test that calls it.
struct ModelInterfaceRow {
    std::string cls;
    std::string kind;
    std::string name;
    IID iid;
    CLSID clsid;
    const DispatchTable* table;
    ITypeInfo* (*type_info)();
};

// Expands the collection table with a local QUOR_ROW that keeps the first five arguments of an
// entry and drops the rest through `...`. The vector is built on the first call and then shared,
// so the returned reference stays valid for all the tests.
const std::vector<ModelInterfaceRow>& model_interface_rows() {
#define QUOR_ROW(cls, kind, itf, iid_value, clsid_value, ...) \
    {#cls, #kind, #itf, iid_value, clsid_value, &dispatch_table<itf>(), &interface_type_info<itf>},
    static const std::vector<ModelInterfaceRow> all{QUOR_COLLECTIONS(QUOR_ROW)};
#undef QUOR_ROW
    return all;
}

struct Expected {
    DISPID id;
    const char* name;
    int slot;
};

// Checks a table against the full list of its members. The sizes are compared first, so a member
// added to the interface fails here even when the listed ones are still right. Slots count from 0
// over the whole vtable: IUnknown takes 0 to 2 and IDispatch 3 to 6, which puts an interface's
// first own member at 7. A failed ASSERT leaves this helper only, and the calling test goes on.
void expect_members(const DispatchTable& table, std::initializer_list<Expected> expected, const std::string& what) {
    ASSERT_EQ(table.members().size(), expected.size()) << what;
    for (const Expected& e : expected) {
        const Member* member = table.find(e.id, DISPATCH_PROPERTYGET);
        ASSERT_NE(member, nullptr) << what << " " << e.name;
        EXPECT_EQ(member->name(), e.name) << what;
        EXPECT_EQ(member->slot(), e.slot) << what << " " << e.name;
    }
}

TEST(CollectionInterfaces, FortyFourListsEachUnderItsOwnIidNameAndClass) {
    ASSERT_EQ(model_interface_rows().size(), 44u);
    // Sets drop duplicates, so a size of 44 after 44 inserts proves that no two rows share the
    // value.
    std::set<std::string> iids, clsids, names;
    for (const ModelInterfaceRow& row : model_interface_rows()) {
        iids.insert(to_string(row.iid));
        clsids.insert(to_string(row.clsid));
        names.insert(row.name);
        // Dropping the leading "I" and putting "Com" in front must give the class: "IFramingList"
        // becomes "ComFramingList".
        EXPECT_EQ(row.cls, "Com" + row.name.substr(1)) << row.name;
    }
    EXPECT_EQ(iids.size(), 44u);
    EXPECT_EQ(clsids.size(), 44u);
    EXPECT_EQ(names.size(), 44u);
    EXPECT_EQ(to_string(IFramingList::iid), "{3A686360-0A5E-46BD-81E9-2A674B9F1748}");
}

TEST(CollectionInterfaces, EachHasTheThreeMembersAtSlotsSevenToNine) {
    for (const ModelInterfaceRow& row : model_interface_rows()) {
        expect_members(*row.table, {{DISPID_NEWENUM, "_NewEnum", 7}, {DISPID_VALUE, "Item", 8}, {1, "Count", 9}},
                       row.name);
        const Member* item = row.table->find(DISPID_VALUE, DISPATCH_PROPERTYGET);
        // The last parameter of Item is its result, so its type shows what the collection holds.
        // Long and Bstr kinds give plain values, and the remaining kinds hand out objects as
        // VT_DISPATCH.
        const VARTYPE element = row.kind == "Long" ? VT_I4 : row.kind == "Bstr" ? VT_BSTR : VT_DISPATCH;
        EXPECT_EQ(item->params().back().vt, element) << row.name;

        ITypeInfo* info = row.type_info();
        ASSERT_NE(info, nullptr) << row.name;
        BSTR name = nullptr;
        // MEMBERID_NIL asks for the name of the interface itself instead of one of its members.
        // The BSTR that comes back belongs to the caller, hence the SysFreeString below.
        EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(bstr_view(name), std::u16string(row.name.begin(), row.name.end()));
        SysFreeString(name);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->guid, row.iid) << row.name;
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL) << row.name;
        // The TYPEATTR is memory of the type information and has to go back to the same object,
        // after the last read of `attr`.
        info->ReleaseTypeAttr(attr);

        EXPECT_NE(proxy_layout(row.iid), nullptr) << row.name << " does not travel";
    }
}

// DISPID and slot rise together from 1 and 7, so inserting a property in the middle would move the
// later ones and break clients built against the old layout.
TEST(ItemInterfaces, PropertiesSitWhereClientsCallThem) {
    expect_members(dispatch_table<IAlarm>(), {{1, "CurrentState", 7}, {2, "HistoryState", 8}, {3, "AlarmedSeconds", 9}},
                   "IAlarm");
    expect_members(dispatch_table<IError>(),
                   {{1, "CurrentState", 7}, {2, "HistoryState", 8}, {3, "ErroredSeconds", 9}, {4, "Count", 10},
                    {5, "Rate", 11}},
                   "IError");
    expect_members(dispatch_table<ICounter>(), {{1, "TotalCount", 7}, {2, "LastSecondCount", 8}}, "ICounter");
    for (REFIID iid : {IAlarm::iid, IError::iid, ICounter::iid}) EXPECT_NE(proxy_layout(iid), nullptr);
}

TEST(CollectionAndItemTypes, TheTypeLibraryDescribesEveryInterfaceAndTheAlarmStates) {
    TypeLibrary library;
    AddCollectionAndItemTypes(library);
    // 44 collections and the three item interfaces, IAlarm, IError and ICounter.
    EXPECT_EQ(library.interfaces.size(), 47u);
    for (const ModelInterfaceRow& row : model_interface_rows()) {
        const InterfaceDescription* found = library.find_interface(row.iid);
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found->name, row.name);
        // Compares addresses: the library must refer to the very table that dispatching uses, not
        // to an equal one.
        EXPECT_EQ(found->dispatch, row.table);
        EXPECT_TRUE(found->automation());
    }
    // The lower-case spelling must be found too, so the lookup by name ignores case.
    ASSERT_NE(library.find_interface("ierror"), nullptr);
    EXPECT_EQ(library.find_interface("IError")->iid, IError::iid);
    const EnumDescription* states = library.find_enumeration("EAlarmState");
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(to_string(states->guid), "{F0C871EC-4D24-4CCD-82AE-4176948017B9}");
    ASSERT_NE(states->find("AlarmStatePresent"), nullptr);
    EXPECT_EQ(states->find("AlarmStatePresent")->value, static_cast<LONG>(EAlarmState::AlarmStatePresent));
    EXPECT_EQ(states->values.size(), 3u);
}

TEST(StringCopyPolicies, BothGiveANewBstrOfTheWindows1252Text) {
    // An empty text, plain ASCII, and bytes above 0x7F. In the last one the escape \xB5 ends
    // before "s" because that is no hexadecimal digit.
    for (const std::string& text : {std::string(), std::string("OC-3"), std::string("\xB5s \xA7")}) {
        std::u16string wide;
        // Going through unsigned char matters: 0xB5 widens to 0x00B5, where a signed char would be
        // sign-extended to 0xFFB5.
        for (unsigned char c : text) wide.push_back(c);  // these bytes are their own code points

        BSTR item = nullptr;
        ASSERT_EQ((GenericCopy<BSTR, std::string>::copy(&item, &text)), S_OK);
        ASSERT_NE(item, nullptr) << "an empty text is an empty BSTR, not a null one";
        EXPECT_EQ(bstr_view(item), wide);
        GenericCopy<BSTR, std::string>::destroy(&item);
        EXPECT_EQ(item, nullptr);

        VARIANT element;
        // A VARIANT on the stack starts with arbitrary contents, so init comes before copy. The
        // BSTR above needs only its null initialiser.
        GenericCopy<VARIANT, std::string>::init(&element);
        ASSERT_EQ((GenericCopy<VARIANT, std::string>::copy(&element, &text)), S_OK);
        ASSERT_EQ(element.vt, VT_BSTR);
        EXPECT_EQ(bstr_view(element.bstrVal), wide);
        GenericCopy<VARIANT, std::string>::destroy(&element);
        // After destroy the type tag no longer claims a string, so the freed BSTR can't be reached
        // through `element`.
        EXPECT_EQ(element.vt, VT_EMPTY);
    }
}

}  // namespace
