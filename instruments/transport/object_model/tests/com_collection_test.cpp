// The collections as a client uses them: 1-based Item with its index rules,
// Count, the enumerator over the collection's own storage, what the server's
// fill operations make of each element type, the item lists' references,
// and the calls of Automation clients.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/tests/error_info_fixture.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

using namespace quor::com;
using namespace quor::transport;

namespace {

// An item that counts how many of its kind are alive.
std::atomic<int> g_live_items{0};
// Constructor and destructor move g_live_items, so a test can read from outside whether a list
// still holds a reference.
class TrackedItem : public ComObject<TrackedItem, IAlarm> {
public:
    TrackedItem() { ++g_live_items; }
    ~TrackedItem() override { --g_live_items; }
    HRESULT get_CurrentState(EAlarmState* state) override {
        *state = EAlarmState::AlarmStatePresent;
        return S_OK;
    }
    HRESULT get_HistoryState(EAlarmState* state) override { return get_CurrentState(state); }
    HRESULT get_AlarmedSeconds(LONG* seconds) override {
        *seconds = 7;
        return S_OK;
    }
};

// Returns the sole reference. Passed straight to Add, the temporary drops it at the end of the
// statement, and the item then lives by the list's reference alone. EXPECT is used since ASSERT
// cannot return from a function that yields a value.
CComPtr<IDispatch> new_item() {
    CComPtr<IDispatch> item;
    EXPECT_EQ(TrackedItem::CreateInstance(item), S_OK);
    return item;
}

// The same for a concrete collection class, whose fill methods are not part of the COM interface
// and need the class pointer.
template <class C>
CComPtr<C> make() {
    CComPtr<C> made;
    EXPECT_EQ(C::CreateInstance(&made.p), S_OK);
    return made;
}

// The elements that Item answers for 1..Count, as text ("3", "OC-3", "item").
std::vector<std::string> items_of(IFramingList* list) {
    // Starting at -1 means that a failed get_Count leaves the loop below with nothing to do.
    LONG count = -1;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    std::vector<std::string> values;
    for (LONG i = 1; i <= count; ++i) {
        LONG value = 0;
        EXPECT_EQ(list->get_Item(i, &value), S_OK);
        values.push_back(std::to_string(value));
    }
    return values;
}

// Takes long long so that 65535 and INT32_MIN are written as the plain numbers a LONG should show
// after widening.
std::vector<std::string> texts(std::initializer_list<long long> values) {
    std::vector<std::string> out;
    for (long long v : values) out.push_back(std::to_string(v));
    return out;
}

TEST(Collections, ItemOfEachKindFollowsTheIndexRulesWithoutErrorInformation) {
    // Each collection gets exactly one element, so index 1 is the one valid index and 2 is the
    // first past the end, whatever the element type.
    CComPtr<ComFramingList> numbers = make<ComFramingList>();
    numbers->AddValues(std::set<LONG>{42});
    CComPtr<ComMemberList> names = make<ComMemberList>();
    names->AddStrings(std::list<std::string>{"Rate"});
    CComPtr<ComDeviceList> items = make<ComDeviceList>();
    items->Add(new_item());

    // Two failures are told apart: an index below 1 is an invalid argument, while one above Count
    // is E_FAIL, up to the largest LONG.
    const struct {
        LONG index;
        HRESULT expected;
    } cases[] = {{1, S_OK}, {0, E_INVALIDARG}, {-1, E_INVALIDARG}, {2, E_FAIL}, {2147483647, E_FAIL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Clears the thread's error object, so that something left by an earlier call is not taken
        // for error information from these.
        SetErrorInfo(0, nullptr);
        LONG number = -5;
        EXPECT_EQ(numbers->get_Item(c.index, &number), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(number, 42);
        }
        // Null at the start, so the SysFreeString below is harmless for the cases that fail.
        BSTR name = nullptr;
        EXPECT_EQ(names->get_Item(c.index, &name), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(bstr_view(name), u"Rate");
        }
        SysFreeString(name);
        IDispatch* item = nullptr;
        EXPECT_EQ(items->get_Item(c.index, &item), c.expected);
        EXPECT_EQ(item != nullptr, c.expected == S_OK);
        // Item hands out a reference of its own, which the caller has to release.
        if (item) item->Release();
        EXPECT_FALSE(com_testing::thread_error().present);
    }
    // The index is valid here, so E_POINTER can come only from the null output.
    EXPECT_EQ(numbers->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(names->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(items->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(numbers->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(numbers->get__NewEnum(nullptr), E_POINTER);
    EXPECT_FALSE(com_testing::thread_error().present);

    CComPtr<ComFramingList> empty = make<ComFramingList>();
    LONG count = -1;
    EXPECT_EQ(empty->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    LONG number = 0;
    // In an empty collection index 1 is already past the end, so it gives E_FAIL and not
    // E_INVALIDARG.
    EXPECT_EQ(empty->get_Item(1, &number), E_FAIL);
}

TEST(Collections, FillingKeepsTheContainersOrderAndWidensEachElementType) {
    const struct {
        const char* what;
        // A plain function pointer is enough, because the lambdas capture nothing and so convert
        // to it.
        void (*fill)(ComFramingList&);
        std::vector<std::string> expected;
    } cases[] = {
        {"a valid set comes ascending", [](ComFramingList& l) { l.AddValues(std::set<BYTE>{3, 1, 2}); },
         texts({1, 2, 3})},
        {"a list keeps its order and duplicates",
         [](ComFramingList& l) { l.AddValues(std::list<BYTE>{3, 1, 3, 2}); }, texts({3, 1, 3, 2})},
        {"short is sign-extended", [](ComFramingList& l) { l.AddValues(std::set<SHORT>{-1}); }, texts({-1})},
        {"unsigned short is zero-extended", [](ComFramingList& l) { l.AddValues(std::list<USHORT>{0xFFFF}); },
         texts({65535})},
        {"unsigned 32 bits keep their bits", [](ComFramingList& l) { l.AddValues(std::set<ULONG>{0xFFFFFFFFu}); },
         texts({-1})},
        {"signed 32 bits", [](ComFramingList& l) { l.AddValues(std::list<LONG>{INT32_MIN, 0}); },
         texts({INT32_MIN, 0})},
        {"byte 0xFF is 255", [](ComFramingList& l) { l.AddValues(std::list<BYTE>{0xFF}); }, texts({255})},
        {"fills append", [](ComFramingList& l) {
             // Two fills with different containers and element types land in one list: 9 from the
             // set first, then -2 from the list behind it.
             l.AddValues(std::set<USHORT>{9});
             l.AddValues(std::list<SHORT>{-2});
         },
         texts({9, -2})},
    };
    for (const auto& c : cases) {
        // A fresh list for each case, because fills append and would otherwise carry over the
        // values of the case before.
        CComPtr<ComFramingList> list = make<ComFramingList>();
        c.fill(*list);
        EXPECT_EQ(items_of(list), c.expected) << c.what;
    }
}

TEST(Collections, NarrowTextReachesItemAndTheEnumeratorAsItsWindows1252Characters) {
    CComPtr<ComVcgMemberList> names = make<ComVcgMemberList>();
    // The hex escape ends after B5, since s is not a hex digit. The set sorts by unsigned byte
    // value, so S (0x53) comes before 0xB5 and STS-1 is expected first.
    names->AddStrings(std::set<std::string>{"\xB5s", "STS-1"});
    // The list keeps its order, adding the empty string and a second STS-1 as elements three and
    // four.
    names->AddStrings(std::list<std::string>{"", "STS-1"});
    const std::u16string expected[] = {u"STS-1", u"\u00B5s", u"", u"STS-1"};

    LONG count = 0;
    ASSERT_EQ(names->get_Count(&count), S_OK);
    ASSERT_EQ(count, 4);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(names->get__NewEnum(&unknown), S_OK);
    CComPtr<IEnumVARIANT> walk;
    ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&walk)), S_OK);
    for (LONG i = 1; i <= count; ++i) {
        BSTR text = nullptr;
        ASSERT_EQ(names->get_Item(i, &text), S_OK);
        // Null is a legal form of an empty BSTR, but the third element, the empty string, must
        // still arrive as an allocated one.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(bstr_view(text), expected[i - 1]);
        SysFreeString(text);

        VARIANT element;
        VariantInit(&element);
        // The enumerator advances in step with i, so both ways of reading are compared element by
        // element. The fetched count may be null because one element is asked for.
        ASSERT_EQ(walk->Next(1, &element, nullptr), S_OK);
        ASSERT_EQ(element.vt, VT_BSTR);
        EXPECT_EQ(bstr_view(element.bstrVal), expected[i - 1]);
        // Frees the string that Next handed over; each pass owns its own copy.
        VariantClear(&element);
    }
}

TEST(Collections, TheEnumeratorKeepsItsCollectionAndWalksWithItsOwnPosition) {
    // Declared outside the block so that it outlives the list pointer; from then on the enumerator
    // is what keeps the collection alive.
    CComPtr<IUnknown> unknown;
    {
        CComPtr<ComFramingList> list = make<ComFramingList>();
        list->AddValues(std::list<LONG>{10, 20, 30, 40});
        ASSERT_EQ(list->get__NewEnum(&unknown), S_OK);
    }  // the client's last reference on the list goes here
    CComPtr<IEnumVARIANT> walk;
    ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&walk)), S_OK);

    VARIANT elements[3];
    for (VARIANT& v : elements) VariantInit(&v);
    // 99 is a value Next cannot produce here, so reading 2 proves that the count was written.
    ULONG fetched = 99;
    ASSERT_EQ(walk->Next(2, elements, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(elements[0].vt, VT_I4);
    EXPECT_EQ(elements[0].lVal, 10);
    EXPECT_EQ(elements[1].lVal, 20);

    // Taken after two elements, so the clone stands before 30 while the original goes on to the
    // end.
    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(walk->Clone(&clone), S_OK);
    // Three are asked and two are left: the call returns S_FALSE yet still delivers 30 and 40, and
    // fetched tells how many slots are valid.
    ASSERT_EQ(walk->Next(3, elements, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(elements[0].lVal, 30);
    EXPECT_EQ(elements[1].lVal, 40);
    EXPECT_EQ(walk->Skip(1), S_FALSE);

    ASSERT_EQ(clone->Next(1, elements, nullptr), S_OK);
    EXPECT_EQ(elements[0].lVal, 30) << "the clone starts where its original stood";
    // The clone has read 30, which leaves 40 alone, so a skip of two falls short. Reset then takes
    // it back to 10, the start of the collection and not the point where it was cloned.
    EXPECT_EQ(clone->Skip(2), S_FALSE) << "one left, two asked";
    EXPECT_EQ(clone->Reset(), S_OK);
    ASSERT_EQ(clone->Next(1, elements, nullptr), S_OK);
    EXPECT_EQ(elements[0].lVal, 10);
}

TEST(ItemLists, HoldOneReferenceOnEachItemUntilRemovedClearedOrReleased) {
    // The counter is global, so the counts below hold only if no item is alive from elsewhere.
    ASSERT_EQ(g_live_items.load(), 0);
    {
        CComPtr<ComDeviceList> list = make<ComDeviceList>();
        EXPECT_EQ(list->Add(nullptr), E_POINTER);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(list->Add(new_item()), S_OK);
        EXPECT_EQ(g_live_items.load(), 3) << "the list holds them alone";

        LONG count = 0;
        // With three items, 0, 4 and -1 lie outside 1..3. Remove answers E_INVALIDARG for an index
        // past the end too, where get_Item answers E_FAIL.
        for (LONG index : {0, 4, -1}) EXPECT_EQ(list->Remove(index), E_INVALIDARG) << index;
        ASSERT_EQ(list->get_Count(&count), S_OK);
        EXPECT_EQ(count, 3);

        // Indexes are 1-based, so this drops the first item; the live count falls at once because
        // the list held its last reference.
        ASSERT_EQ(list->Remove(1), S_OK);
        EXPECT_EQ(g_live_items.load(), 2);
        ASSERT_EQ(list->get_Count(&count), S_OK);
        EXPECT_EQ(count, 2);

        // An element handed out by the enumerator is the client's own reference.
        CComPtr<IUnknown> unknown;
        ASSERT_EQ(list->get__NewEnum(&unknown), S_OK);
        CComPtr<IEnumVARIANT> walk;
        ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&walk)), S_OK);
        VARIANT element;
        VariantInit(&element);
        ASSERT_EQ(walk->Next(1, &element, nullptr), S_OK);
        ASSERT_EQ(element.vt, VT_DISPATCH);
        // Two items are left at this point. Clear releases both, but the one in element has a
        // second reference and survives until VariantClear.
        ASSERT_EQ(list->Clear(), S_OK);
        EXPECT_EQ(g_live_items.load(), 1) << "the enumerated element is still held by the client";
        VariantClear(&element);
        EXPECT_EQ(g_live_items.load(), 0);
        ASSERT_EQ(list->get_Count(&count), S_OK);
        EXPECT_EQ(count, 0);
        // The enumerator reads the collection's own storage and not a snapshot, so after Clear it
        // finds nothing more.
        EXPECT_EQ(walk->Next(1, &element, nullptr), S_FALSE);

        // Left in the list on purpose: the block's end drops the enumerator's references and then
        // the list's, and the final release has to free both items.
        ASSERT_EQ(list->Add(new_item()), S_OK);
        ASSERT_EQ(list->Add(new_item()), S_OK);
    }
    EXPECT_EQ(g_live_items.load(), 0) << "the final release releases every item";
}

// Passes at most one argument; a null argument means an empty argument list. Without an EXCEPINFO,
// a failure shows in the returned HRESULT alone.
HRESULT invoke(IDispatch* target, DISPID id, WORD flags, VARIANT* argument, VARIANT* result, UINT* arg_error) {
    DISPPARAMS params{argument, nullptr, argument ? 1u : 0u, 0};
    return target->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, arg_error);
}

TEST(Collections, AutomationClientsIndexWithAnyConvertibleValueAndEnumerateByDispidMinusFour) {
    CComPtr<ComMemberList> list = make<ComMemberList>();
    list->AddStrings(std::list<std::string>{"AlarmType", "ManualErrorType"});
    CComPtr<IMemberList> dual;
    ASSERT_EQ(list->QueryInterface(&dual.p), S_OK);

    VARIANT index;
    VariantInit(&index);
    index.vt = VT_BSTR;
    // The text "2" is converted to the LONG index 2, which picks the second string.
    index.bstrVal = SysAllocString(u"2");
    VARIANT result;
    VariantInit(&result);
    // Automation clients that cannot tell a call from a property read send both flags together, so
    // the default member has to accept the pair.
    ASSERT_EQ(invoke(dual, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &index, &result, nullptr), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(bstr_view(result.bstrVal), u"ManualErrorType");
    VariantClear(&result);
    VariantClear(&index);

    index.vt = VT_BSTR;
    index.bstrVal = SysAllocString(u"x");
    // The call must replace 99 with 0, the position of the offending argument; with a single
    // argument no other position is possible.
    UINT arg_error = 99;
    EXPECT_EQ(invoke(dual, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &index, &result, &arg_error),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(arg_error, 0u);
    VariantClear(&index);

    ASSERT_EQ(invoke(dual, DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, &result, nullptr), S_OK);
    // Either type is fine, because IDispatch derives from IUnknown and both pointers share the
    // union, so punkVal is usable in both cases.
    ASSERT_TRUE(result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH) << result.vt;
    CComPtr<IEnumVARIANT> walk;
    ASSERT_EQ(result.punkVal->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&walk)), S_OK);
    // Drops the reference in the result; walk has its own from QueryInterface and stays usable.
    VariantClear(&result);
    VARIANT element;
    VariantInit(&element);
    ASSERT_EQ(walk->Next(1, &element, nullptr), S_OK);
    EXPECT_EQ(bstr_view(element.bstrVal), u"AlarmType");
    VariantClear(&element);

    ASSERT_EQ(invoke(dual, 1, DISPATCH_PROPERTYGET, nullptr, &result, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 2);
}

// Every class of the table: its own interface and CLSID, no ProgID, no
// connection points, error information promised for its interface only.
struct ClassRow {
    const char* name;
    IID iid;
    CLSID clsid;
    // Creation and ProgID go through function pointers, since the loop over the rows no longer
    // knows the class type.
    HRESULT (*create)(IUnknown**);
    const char* (*prog_id)(IUnknown*);
    bool gives_class_info;
};

// Gives every class the same signature, so that it fits the create column; out is null when no
// object was made.
template <class C>
HRESULT create_as_unknown(IUnknown** out) {
    C* made = nullptr;
    const HRESULT created = C::CreateInstance(&made);
    *out = made ? made->GetUnknown() : nullptr;
    return created;
}
template <class C>
const char* prog_id_of(IUnknown* object) {
    // The cast goes down in two steps because IUnknown may be a base of the class several times
    // over. The pointer must therefore be the IUnknown of the interface_type branch.
    return static_cast<C*>(static_cast<typename C::interface_type*>(object))->GetProgId();
}

TEST(Collections, EveryClassAnswersItsOwnInterfaceAndNothingElseOfTheTable) {
// Turns each entry of QUOR_COLLECTIONS into one ClassRow, with the trailing dots taking the
// columns not needed here. A class added to that list is tested without any change below.
#define QUOR_CLASS_ROW(cls, kind, itf, iid_value, clsid_value, ...) \
    {#cls, iid_value, clsid_value, &create_as_unknown<cls>, &prog_id_of<cls>, collection_gives_class_info<itf>},
    const ClassRow rows[] = {QUOR_COLLECTIONS(QUOR_CLASS_ROW)};
#undef QUOR_CLASS_ROW
    for (const ClassRow& row : rows) {
        SCOPED_TRACE(row.name);
        CComPtr<IUnknown> object;
        ASSERT_EQ(row.create(&object.p), S_OK);
        // Every object is asked for every interface of the table, and just the row compared with
        // itself may succeed. Two classes sharing an IID by mistake would fail here.
        for (const ClassRow& other : rows) {
            CComPtr<IUnknown> asked;
            EXPECT_EQ(object->QueryInterface(other.iid, reinterpret_cast<void**>(&asked)),
                      &other == &row ? S_OK : E_NOINTERFACE)
                << other.name;
        }
        EXPECT_EQ(row.prog_id(object), nullptr);

        CComPtr<IProvideClassInfo2> info;
        // A class without class information has to refuse the base interface IProvideClassInfo as
        // well as IProvideClassInfo2.
        if (!row.gives_class_info) {
            EXPECT_EQ(object->QueryInterface(IProvideClassInfo2::iid, reinterpret_cast<void**>(&info)), E_NOINTERFACE);
            EXPECT_EQ(object->QueryInterface(IProvideClassInfo::iid, reinterpret_cast<void**>(&info)), E_NOINTERFACE);
        } else {
            ASSERT_EQ(object->QueryInterface(IProvideClassInfo2::iid, reinterpret_cast<void**>(&info)), S_OK);
            GUID clsid = GUID_NULL;
            // Success would mean the class names a default event interface, which a collection
            // must not have.
            if (SUCCEEDED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &clsid))) ADD_FAILURE() << "no events";
        }

        CComPtr<ISupportErrorInfo> errors;
        ASSERT_EQ(object->QueryInterface(ISupportErrorInfo::iid, reinterpret_cast<void**>(&errors)), S_OK);
        // Error information is promised for the row's own IID and denied for IDispatch, although
        // that is its base.
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(row.iid), S_OK);
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);

        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(object->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container)), S_OK);
        CComPtr<IConnectionPoint> point;
        // The container itself is present, but it finds no connection point to hand out.
        EXPECT_EQ(container->FindConnectionPoint(IDispatch::iid, &point), CONNECT_E_NOCONNECTION);
    }
}

}  // namespace
