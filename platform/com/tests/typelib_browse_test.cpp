// Type libraries read as a browser and a scripting host read them: through
// ITypeLib and ITypeInfo alone.
#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid_text.h"
#include "platform/com/tests/registry_root.h"
#include "platform/com/tests/sample_server/sample_interfaces.h"
#include "platform/com/typelib.h"
#include "platform/com/typelib_print.h"
#include "platform/win/process.h"

using namespace quor::com;
using quor::com::testing::RegistryRootTest;

namespace typelib_browse {

// Takes over the string: the copy is made before the free, because the view reads the BSTR's own
// storage. Pass each BSTR through here once; the caller's variable still holds the old pointer
// afterwards.
std::string text_of(BSTR text) {
    std::string copy = to_utf8(bstr_view(text));
    SysFreeString(text);
    return copy;
}

struct Documented {
    // The name and the help string, already copied out of their BSTRs, so that a test can compare
    // them after the type information is gone.
    std::string name, doc;
};
// One GetDocumentation call fills both strings. A member's id asks for that member, MEMBERID_NIL
// for the type itself. The check is a nonfatal EXPECT, since a function that returns a value
// cannot use ASSERT, and the null starting values keep the later text_of calls defined if the call
// fails.
Documented documentation(ITypeInfo* info, MEMBERID id) {
    BSTR name = nullptr, doc = nullptr;
    EXPECT_EQ(info->GetDocumentation(id, &name, &doc, nullptr, nullptr), S_OK);
    return {text_of(name), text_of(doc)};
}

// GetNames allocates each string it reports, so the loop both copies and frees the first `count`
// of them. Eight slots hold a member's name and up to seven parameters; a longer list would come
// back cut short.
std::vector<std::string> names_of(ITypeInfo* info, MEMBERID id) {
    BSTR names[8] = {};
    UINT count = 0;
    EXPECT_EQ(info->GetNames(id, names, 8, &count), S_OK);
    std::vector<std::string> all;
    for (UINT i = 0; i < count; ++i) all.push_back(text_of(names[i]));
    return all;
}

// ---- the rules of names, on interfaces of this test -------------------------

struct IProbe : IDispatch {
    static constexpr IID iid = "{71C2A0E4-3B58-4E6F-9D21-6A0B8C3E5F11}"_guid;
    virtual HRESULT get_Item(LONG index, BSTR* item) = 0;
    virtual HRESULT put_Item(LONG index, BSTR item) = 0;
    virtual HRESULT Find(BSTR text, LONG start, LONG* at) = 0;
    virtual HRESULT Clear() = 0;

protected:
    // The destructor is protected and not virtual: no one can delete through an interface pointer,
    // and no extra slot enters the vtable.
    ~IProbe() = default;
};

// Find has the same signature as in IProbe, but here on a plain IUnknown interface, so that the
// tests can set the two ways of describing a result side by side. It must stay the first method:
// the check of its vtable offset counts on just IUnknown's three before it.
struct IProbeRaw : IUnknown {
    static constexpr IID iid = "{71C2A0E4-3B58-4E6F-9D21-6A0B8C3E5F12}"_guid;
    virtual HRESULT Find(BSTR text, LONG start, LONG* at) = 0;

protected:
    ~IProbeRaw() = default;
};

}  // namespace typelib_browse

using typelib_browse::IProbe;
using typelib_browse::IProbeRaw;

// The namespace is closed for this, as a specialization of a quor::com template cannot be defined
// inside an unrelated namespace. It must also come before the first use of
// dispatch_table<IProbe>().
template <>
const DispatchTable& quor::com::dispatch_table<IProbe>() {
    // The order of the rows is the order of the FUNCDESC indexes: the get is 0, the put 1, Find 2
    // and Clear 3. The get and the put share member id 0, so an index and an id are not
    // interchangeable. The parameter texts name the result and the assigned value too, which
    // GetNames is expected to leave out. Clear has no help, for the test of an empty help string.
    static const DispatchTable table{
        prop_get(0, "Item", &IProbe::get_Item).help("The item at an index.", "Index, pVal"),
        prop_put(0, "Item", &IProbe::put_Item).help("The item at an index.", "Index, newVal"),
        method(1, "Find", &IProbe::Find).help("Finds a text.", "Text, Start, pAt"),
        method(2, "Clear", &IProbe::Clear),
    };
    return table;
}

// This row's id is 3 but its index is 0, being the sole row. Its last name, pAt, is one that a
// plain interface does report.
template <>
const DispatchTable& quor::com::dispatch_table<IProbeRaw>() {
    static const DispatchTable table{method(3, "Find", &IProbeRaw::Find).help("Finds a text.", "Text, Start, pAt")};
    return table;
}

namespace typelib_browse {

// IProbe stands first, so its index in the library is 0. Defining the library does not announce
// it: each test that needs it found makes its own TypeLibraryAnnouncement. The table pointers do
// not depend on the order in which globals are initialized, since each table is a static inside
// its function.
const TypeLibrary kProbeLibrary{
    .libid = "{71C2A0E4-3B58-4E6F-9D21-6A0B8C3E5F10}"_guid,
    .name = "ProbeLib",
    .help_string = "Probe 1.0 Type Library",
    .interfaces = {{.iid = IProbe::iid,
                    .name = "IProbe",
                    .flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION,
                    .dispatch = &dispatch_table<IProbe>(),
                    .help_string = "A probe of names."},
                   {.iid = IProbeRaw::iid, .name = "IProbeRaw", .dispatch = &dispatch_table<IProbeRaw>()}},
};

// A dispatch interface's member has no [out, retval] parameter (it is the
// result); an interface's lists it; the value a put assigns has no name.
TEST(TypeInfoNames, FollowAutomationForResultsAndAssignedValues) {
    // For id 0, get_Item(index, item) loses its result and put_Item(index, item) its assigned
    // value, so both come down to Item and Index. Find(text, start, at) loses `at` on IProbe and
    // keeps it as pAt on IProbeRaw.
    const struct {
        ITypeInfo* info;
        MEMBERID id;
        std::vector<std::string> names;
    } cases[] = {
        {interface_type_info<IProbe>(), 0, {"Item", "Index"}},  // the get and the put alike
        {interface_type_info<IProbe>(), 1, {"Find", "Text", "Start"}},
        {interface_type_info<IProbe>(), 2, {"Clear"}},
        {interface_type_info<IProbeRaw>(), 3, {"Find", "Text", "Start", "pAt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(names_of(c.info, c.id), c.names);
    }
    // Find has three names, Find, Text and Start, but the array has room for two. The count must
    // then be what was written, 2, or a caller that loops up to it would read past its array.
    BSTR first[2] = {};
    UINT count = 0;
    ASSERT_EQ(interface_type_info<IProbe>()->GetNames(1, first, 2, &count), S_OK);
    EXPECT_EQ(count, 2u) << "no more than asked for";
    EXPECT_EQ(text_of(first[0]), "Find");
    EXPECT_EQ(text_of(first[1]), "Text");
}

// What a host reads of an object's members: the FUNCDESCs of its table.
TEST(TypeInfoNames, FunctionDescriptionsGiveKindsAndParameters) {
    ITypeInfo* info = interface_type_info<IProbe>();
    // The rows follow the dispatch table. get_Item(LONG, BSTR*) has one parameter left and returns
    // VT_BSTR; put_Item has two inputs and returns nothing; Find(BSTR, LONG, LONG*) has two left
    // and returns VT_I4; Clear has neither.
    const struct {
        UINT index;
        MEMBERID id;
        INVOKEKIND kind;
        SHORT params;
        VARTYPE returned;
    } cases[] = {{0, 0, INVOKE_PROPERTYGET, 1, VT_BSTR},
                 {1, 0, INVOKE_PROPERTYPUT, 2, VT_VOID},
                 {2, 1, INVOKE_FUNC, 2, VT_I4},
                 {3, 2, INVOKE_FUNC, 0, VT_VOID}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(info->GetFuncDesc(c.index, &desc), S_OK);
        EXPECT_EQ(desc->memid, c.id);
        EXPECT_EQ(desc->invkind, c.kind);
        EXPECT_EQ(desc->funckind, FUNC_DISPATCH);
        EXPECT_EQ(desc->cParams, c.params);
        EXPECT_EQ(desc->elemdescFunc.tdesc.vt, c.returned);
        // With the result moved to the return type, what remains is input, so the flags must equal
        // PARAMFLAG_FIN exactly.
        for (SHORT i = 0; i < desc->cParams; ++i)
            EXPECT_EQ(desc->lprgelemdescParam[i].paramdesc.wParamFlags, PARAMFLAG_FIN);
        // The description goes back to the object that gave it, and after the last read, because
        // the parameter array is released with it.
        info->ReleaseFuncDesc(desc);
    }
    // Four rows take the indexes 0 to 3, so 4 is the first one past the end.
    FUNCDESC* desc = nullptr;
    EXPECT_EQ(info->GetFuncDesc(4, &desc), TYPE_E_ELEMENTNOTFOUND);

    // A plain interface is described as it is called through its vtable: the function returns an
    // HRESULT, and LONG* at stays as the third parameter, a VT_PTR to VT_I4 marked as out and
    // retval.
    ASSERT_EQ(interface_type_info<IProbeRaw>()->GetFuncDesc(0, &desc), S_OK);
    // This one is fatal because the checks below index the parameter array at 2.
    ASSERT_EQ(desc->cParams, 3) << "an interface lists its result";
    EXPECT_EQ(desc->elemdescFunc.tdesc.vt, VT_HRESULT);
    EXPECT_EQ(desc->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
    EXPECT_EQ(desc->lprgelemdescParam[2].tdesc.vt, VT_PTR);
    EXPECT_EQ(desc->lprgelemdescParam[2].tdesc.lptdesc->vt, VT_I4);
    // oVft is an offset in bytes. Find follows QueryInterface, AddRef and Release, so it is in
    // slot 3, which is byte 24 where pointers have 8 bytes.
    EXPECT_EQ(desc->oVft, 3 * static_cast<SHORT>(sizeof(void*)));
    interface_type_info<IProbeRaw>()->ReleaseFuncDesc(desc);
}

// The type information of a table finds its help string, and its library,
// in the description announced for its IID.
TEST(TypeInfoNames, ATablesTypeInformationReadsItsAnnouncedLibrary) {
    // The same pointer is used before and after the announcement. The later answers therefore show
    // that the library is looked up when asked for, not fixed when the type information was made.
    ITypeInfo* info = interface_type_info<IProbe>();
    EXPECT_EQ(documentation(info, 1).doc, "Finds a text.");
    EXPECT_EQ(documentation(info, 2).doc, "") << "a row without help";
    CComPtr<ITypeLib> library;
    // The start value 99 is no valid index here, so a call that succeeds without setting the index
    // cannot pass for the right answer, 0.
    UINT index = 99;
    EXPECT_EQ(info->GetContainingTypeLib(&library, &index), TYPE_E_ELEMENTNOTFOUND) << "nothing announced";
    EXPECT_EQ(documentation(info, MEMBERID_NIL).doc, "");

    // From here on the description can be found by IProbe's IID, and the two calls that found
    // nothing above now answer from it.
    const TypeLibraryAnnouncement announced{kProbeLibrary};
    const Documented type = documentation(info, MEMBERID_NIL);
    EXPECT_EQ(type.name, "IProbe");
    EXPECT_EQ(type.doc, "A probe of names.");
    ASSERT_EQ(info->GetContainingTypeLib(&library, &index), S_OK);
    EXPECT_EQ(index, 0u);
    BSTR name = nullptr;
    // The index -1 asks for the library's own documentation instead of an entry's.
    ASSERT_EQ(library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(text_of(name), "ProbeLib");
}

// ---- a registered library, walked entry by entry ------------------------------

// The sample server registered by the tool, in a process of its own, so
// that this process has not loaded it.
void register_sample_server() {
    // The wait, of a minute at most, is needed because the callers look the library up in the
    // registry right afterwards. A failed ASSERT leaves just this function, and the caller goes on
    // to its own LoadRegTypeLib, which has an ASSERT too.
    HANDLE tool = quor::win::start_process(QUOR_REGSVR, {QUOR_SAMPLE_SERVER});
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(WaitForSingleObject(tool, 60'000), WAIT_OBJECT_0);
    CloseHandle(tool);
}

// Each test gets its own fixture object, and so registers the sample server and loads its library
// anew.
class TypeLibraryBrowsing : public RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        register_sample_server();
        // LoadRegTypeLib finds the library by its registry entry, so the registration has to come
        // before it. The request is for version 1.0 in the neutral locale, 0.
        ASSERT_EQ(LoadRegTypeLib(quor::sample::kLibrary, 1, 0, 0, &library), S_OK);
    }
    // Returns a null pointer when the index is bad, after recording the failure; a caller that
    // goes on to use the entry relies on the index being one of the library's.
    CComPtr<ITypeInfo> entry(UINT index) {
        CComPtr<ITypeInfo> info;
        EXPECT_EQ(library->GetTypeInfo(index, &info), S_OK);
        return info;
    }
    CComPtr<ITypeLib> library;
};

TEST_F(TypeLibraryBrowsing, EveryEntryHasItsKindNameAndHelp) {
    BSTR name = nullptr, doc = nullptr;
    ASSERT_EQ(library->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(text_of(name), "QuorSampleLib");
    EXPECT_EQ(text_of(doc), "QUOR Sample 1.0 Type Library");
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, quor::sample::kLibrary);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    library->ReleaseTLibAttr(attr);

    // The order matters beyond this test: enumerations, aliases, interfaces and then coclasses,
    // numbered straight through. The other tests take the alias as entry 1, SampleCounter as 4 and
    // SampleMoniker as 5, so a new entry in the sample library can shift those numbers as well.
    const struct {
        TYPEKIND kind;
        std::string name, doc;
    } expected[] = {
        {TKIND_ENUM, "ESampleMode", "How a counter counts."},
        {TKIND_ALIAS, "SampleMode", ""},
        {TKIND_DISPATCH, "ISampleCounter", "A counter that keeps its history."},
        {TKIND_DISPATCH, "_ISampleCounterEvents", "What a counter tells its sinks."},
        {TKIND_COCLASS, "SampleCounter", "QUOR SampleCounter Class"},
        {TKIND_COCLASS, "SampleMoniker", ""},
    };
    // Fatal, since the loop and the checks of index 6 below both assume six entries.
    ASSERT_EQ(library->GetTypeInfoCount(), std::size(expected));
    for (UINT i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        TYPEKIND kind = TKIND_MAX;
        ASSERT_EQ(library->GetTypeInfoType(i, &kind), S_OK);
        EXPECT_EQ(kind, expected[i].kind);
        // Kind and help are read by index from the library here, then the help again from the
        // entry's own type information; the two routes must agree.
        ASSERT_EQ(library->GetDocumentation(static_cast<INT>(i), &name, &doc, nullptr, nullptr), S_OK);
        EXPECT_EQ(text_of(name), expected[i].name);
        EXPECT_EQ(text_of(doc), expected[i].doc);
        const CComPtr<ITypeInfo> info = entry(i);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(documentation(info, MEMBERID_NIL).doc, expected[i].doc) << "the type information says the same";
        CComPtr<ITypeLib> containing;
        // Starts at a value that no entry has, so that the index must really have been written.
        // The round trip from library to entry and back has to end at the same number.
        UINT index = 99;
        ASSERT_EQ(info->GetContainingTypeLib(&containing, &index), S_OK);
        EXPECT_EQ(index, i);
    }
    // The valid indexes are 0 to 5. Each call that takes an index has to refuse 6 by itself, as a
    // browser may call them in any order.
    CComPtr<ITypeInfo> none;
    TYPEKIND kind = TKIND_MAX;
    EXPECT_EQ(library->GetTypeInfo(6, &none), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(library->GetTypeInfoType(6, &kind), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(library->GetDocumentation(6, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeLibraryBrowsing, AnEnumerationListsItsValuesAndAnAliasItsType) {
    CComPtr<ITypeInfo> modes;
    ASSERT_EQ(library->GetTypeInfoOfGuid(quor::sample::kModeEnum, &modes), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(modes->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_ENUM);
    // The count is read before the attributes are released. It bounds the loop below and makes 3
    // the first index without a value.
    ASSERT_EQ(attr->cVars, 3);
    modes->ReleaseTypeAttr(attr);
    // The position of a name is also its value: smIdle is 0, smCounting 1 and smStopped 2, which
    // is why lVal is compared with the loop index.
    const char* names[] = {"smIdle", "smCounting", "smStopped"};
    for (UINT i = 0; i < 3; ++i) {
        VARDESC* value = nullptr;
        ASSERT_EQ(modes->GetVarDesc(i, &value), S_OK);
        EXPECT_EQ(value->varkind, VAR_CONST);
        EXPECT_EQ(value->lpvarValue->vt, VT_I4);
        EXPECT_EQ(value->lpvarValue->lVal, static_cast<LONG>(i));
        // A constant has no parameters, so GetNames must answer with its name alone.
        EXPECT_EQ(names_of(modes, value->memid), std::vector<std::string>{names[i]});
        EXPECT_EQ(documentation(modes, value->memid).name, names[i]);
        modes->ReleaseVarDesc(value);
    }
    VARDESC* value = nullptr;
    EXPECT_EQ(modes->GetVarDesc(3, &value), TYPE_E_ELEMENTNOTFOUND);

    const CComPtr<ITypeInfo> alias = entry(1);
    ASSERT_EQ(alias->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->tdescAlias.vt, VT_USERDEFINED);
    EXPECT_EQ(attr->cImplTypes, 0);
    CComPtr<ITypeInfo> aliased;
    // The reference handle lives in the attributes, so it is resolved before they are released on
    // the next line. It has meaning just for the type information it came from, hence the call on
    // `alias`.
    ASSERT_EQ(alias->GetRefTypeInfo(attr->tdescAlias.hreftype, &aliased), S_OK);
    alias->ReleaseTypeAttr(attr);
    EXPECT_EQ(documentation(aliased, MEMBERID_NIL).name, "ESampleMode");
}

TEST_F(TypeLibraryBrowsing, ACoclassLeadsToItsInterfacesAndTheirMembers) {
    // Entry 4 is SampleCounter. A class leads to an interface in two steps, from a position to a
    // handle and from the handle to type information. Position 0 is the counter's interface and
    // position 1 its events.
    const CComPtr<ITypeInfo> counter_class = entry(4);
    HREFTYPE ref = 0;
    CComPtr<ITypeInfo> counter, events;
    ASSERT_EQ(counter_class->GetRefTypeOfImplType(0, &ref), S_OK);
    ASSERT_EQ(counter_class->GetRefTypeInfo(ref, &counter), S_OK);
    ASSERT_EQ(counter_class->GetRefTypeOfImplType(1, &ref), S_OK);
    ASSERT_EQ(counter_class->GetRefTypeInfo(ref, &events), S_OK);
    EXPECT_EQ(documentation(counter, MEMBERID_NIL).name, "ISampleCounter");

    EXPECT_EQ(documentation(counter, quor::sample::kAdd).doc, "Adds an amount and answers the new value.");
    // The result that Add answers is missing from its names, as this is a dispatch interface.
    EXPECT_EQ(names_of(counter, quor::sample::kAdd), (std::vector<std::string>{"Add", "amount"}));
    EXPECT_EQ(names_of(events, quor::sample::kValueChanged), (std::vector<std::string>{"ValueChanged", "value"}));
    EXPECT_EQ(documentation(events, quor::sample::kValueChanged).doc, "The counter took a new value.");

    TYPEATTR* attr = nullptr;
    ASSERT_EQ(counter->GetTypeAttr(&attr), S_OK);
    // Inherited methods are not counted: IDispatch alone, with IUnknown's, would bring seven.
    EXPECT_EQ(attr->cFuncs, 4);
    counter->ReleaseTypeAttr(attr);
    CComPtr<ITypeInfo> base;
    // On a dispatch interface the handle 0 leads to its base, here IDispatch.
    ASSERT_EQ(counter->GetRefTypeInfo(0, &base), S_OK);
    EXPECT_EQ(documentation(base, MEMBERID_NIL).name, "IDispatch");

    // Entry 5 is SampleMoniker. The failure comes at the resolving of its interface; the class
    // entry itself is still readable.
    const CComPtr<ITypeInfo> moniker_class = entry(5);
    CComPtr<ITypeInfo> moniker;
    EXPECT_EQ(moniker_class->GetRefTypeInfo(0, &moniker), TYPE_E_LIBNOTREGISTERED)
        << "an interface that no registered library describes";
}

// ---- interfaces of other libraries --------------------------------------------

constexpr IID kUnnamed = "{71C2A0E4-3B58-4E6F-9D21-6A0B8C3E5F20}"_guid;    // no HKCR\Interface key
constexpr IID kOrphaned = "{71C2A0E4-3B58-4E6F-9D21-6A0B8C3E5F21}"_guid;   // its library since removed
constexpr IID kMisplaced = "{71C2A0E4-3B58-4E6F-9D21-6A0B8C3E5F22}"_guid;  // named for a library without it
// This library is not registered anywhere in these tests. Its GUID occurs just in the key that the
// fixture writes for kOrphaned.
constexpr GUID kRemovedLibrary = "{71C2A0E4-3B58-4E6F-9D21-6A0B8C3E5F23}"_guid;
constexpr CLSID kClientClass = "{71C2A0E4-3B58-4E6F-9D21-6A0B8C3E5F24}"_guid;

// The positions of the interfaces are the indexes that the test's cases use, 0 to 5. Between them
// they cover a registered library, an announced one, and the three ways in which an interface can
// fail to be found.
const TypeLibrary kClientLibrary{
    .libid = "{71C2A0E4-3B58-4E6F-9D21-6A0B8C3E5F25}"_guid,
    .name = "ClientLib",
    .coclasses = {{.clsid = kClientClass,
                   .name = "Client",
                   .interfaces = {{ISampleCounter::iid, IMPLTYPEFLAG_FDEFAULT},
                                  {IProbeRaw::iid, 0},
                                  {kUnnamed, 0},
                                  {kOrphaned, 0},
                                  {kMisplaced, 0},
                                  {_ISampleCounterEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}}},
};

// A registered library whose class implements interfaces of the sample
// server's library, which only the registry leads to, and of libraries that
// are not registered.
class LibraryReferences : public RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        register_sample_server();
        ASSERT_EQ(register_type_library(kClientLibrary, "/nonexistent/ClientLib.so"), S_OK);
        // These two are registered by hand because no register call would leave such keys: one
        // names a library that is not there, the other a registered library that does not list the
        // interface.
        name_library(kOrphaned, kRemovedLibrary);
        name_library(kMisplaced, quor::sample::kLibrary);
        CComPtr<ITypeLib> client;
        // The module path registered above does not exist, so this load can succeed just because
        // the library is already announced in this process.
        ASSERT_EQ(LoadRegTypeLib(kClientLibrary.libid, 1, 0, 0, &client.p), S_OK);
        ASSERT_EQ(client->GetTypeInfo(0, &coclass.p), S_OK);
    }
    // Writes the part of an interface's registration that leads to its library: the TypeLib key,
    // whose default value is the library's GUID and whose Version value picks the version.
    static void name_library(REFIID iid, REFGUID libid) {
        const std::string key = "Interface\\" + to_string(iid) + "\\TypeLib";
        ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, key, "", to_string(libid)), S_OK);
        ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, key, "Version", "1.0"), S_OK);
    }

    // As a member it is constructed before SetUp runs, which the load there depends on, and it
    // lasts as long as the fixture.
    const TypeLibraryAnnouncement client_announced_{kClientLibrary};
    CComPtr<ITypeInfo> coclass;
};

TEST_F(LibraryReferences, EachInterfaceIsReadFromTheLibraryThatDescribesIt) {
    const TypeLibraryAnnouncement probes{kProbeLibrary};  // loaded here, registered nowhere
    // The failures differ by how far the lookup gets. Without an Interface key (2), or with a key
    // to an unregistered library (3), no library is found. For 4 the sample library is found but
    // has no such entry, hence the other error.
    const struct {
        UINT index;
        HRESULT result;
        std::string name, library;
    } cases[] = {
        {0, S_OK, "ISampleCounter", "QuorSampleLib"},
        {1, S_OK, "IProbeRaw", "ProbeLib"},  // outside automation: no HKCR\Interface key
        {2, TYPE_E_LIBNOTREGISTERED, "", ""},
        {3, TYPE_E_LIBNOTREGISTERED, "", ""},
        {4, TYPE_E_ELEMENTNOTFOUND, "", ""},
        {5, S_OK, "_ISampleCounterEvents", "QuorSampleLib"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        HREFTYPE ref = 0;
        ASSERT_EQ(coclass->GetRefTypeOfImplType(c.index, &ref), S_OK);
        CComPtr<ITypeInfo> info;
        // The handle is given out even for an interface that cannot be resolved; the failure
        // belongs to this second step.
        ASSERT_EQ(coclass->GetRefTypeInfo(ref, &info.p), c.result);
        if (FAILED(c.result)) {
            // On failure the caller must get a null pointer, not a stale one.
            EXPECT_EQ(info, nullptr);
            continue;
        }
        EXPECT_EQ(documentation(info, MEMBERID_NIL).name, c.name);
        CComPtr<ITypeLib> holder;
        // The index is not wanted here, and passing null for it must be accepted.
        ASSERT_EQ(info->GetContainingTypeLib(&holder.p, nullptr), S_OK);
        BSTR name = nullptr;
        ASSERT_EQ(holder->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(text_of(name), c.library);
    }
    EXPECT_EQ(documentation(coclass, MEMBERID_NIL).name, "Client");
    // An interface that cannot be resolved is printed as a question mark in its own place, and the
    // listing goes on: the three marks are positions 2, 3 and 4. IProbeRaw still has its name
    // because `probes` is in scope.
    EXPECT_EQ(print_type_info(coclass), "coclass Client " + to_string(kClientClass) +
                                            " cancreate\n"
                                            "  implements ISampleCounter [default]\n"
                                            "  implements IProbeRaw\n"
                                            "  implements ?\n"
                                            "  implements ?\n"
                                            "  implements ?\n"
                                            "  implements _ISampleCounterEvents [default,source]\n");
}

}  // namespace typelib_browse
