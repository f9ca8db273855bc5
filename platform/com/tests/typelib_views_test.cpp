// The two views of a dual interface, plain [out] parameters, parameters of
// an enumeration, an alias or a typed array, and the print of a library, as
// a client reads them through ITypeLib and ITypeInfo.
#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/typelib.h"
#include "platform/com/typelib_print.h"

using namespace quor::com;

namespace typelib_views {

// A small base interface with a table of its own but no entry in kBooks, so a client can reach its
// type information through its table alone. IBook derives from it to give the tests a dual whose
// base is itself a dual.
struct IShelf : IDispatch {
    static constexpr IID iid = "{5B0C3E71-9A24-4D8E-B6F1-2C7A9E4D1B01}"_guid;
    virtual HRESULT get_Count(LONG* count) = 0;

protected:
    // Protected and not virtual: code that holds an interface pointer can't delete through it and
    // has to call Release, and the destructor takes no slot in the vtable.
    ~IShelf() = default;
};

// A dual derived from a dual: its interface view derives from the base's.
struct IBook : IShelf {
    using base = IShelf;
    static constexpr IID iid = "{5B0C3E71-9A24-4D8E-B6F1-2C7A9E4D1B02}"_guid;
    // Two trailing pointers and no result: the table registers this with method_with_outs, so
    // neither becomes the return value and the dispatch view returns void.
    virtual HRESULT Split(BSTR text, BSTR* head, BSTR* rest) = 0;
    virtual HRESULT get_Next(IBook** next) = 0;
    // The single trailing pointer becomes the result of the dispatch view, which then takes At
    // alone and returns a BSTR.
    virtual HRESULT Find(LONG at, BSTR* title) = 0;
    // Both kinds at once: shelf stays an [out] parameter, and just the last pointer, position,
    // becomes the result of the dispatch view.
    virtual HRESULT Locate(BSTR title, LONG* shelf, LONG* position) = 0;

protected:
    ~IBook() = default;
};

}  // namespace typelib_views

using typelib_views::IBook;
using typelib_views::IShelf;

// An explicit specialization must stand in a namespace that encloses quor::com, so typelib_views
// is closed above and opened again below. It also has to come before the first use that would
// instantiate the general template.
template <>
const DispatchTable& quor::com::dispatch_table<IShelf>() {
    // A local static is built on the first call, so it is ready even when kBooks asks for a table
    // during static initialization, and its address stays valid for the library that keeps it.
    static const DispatchTable table{prop_get(1, "Count", &IShelf::get_Count).help("How many.", "pCount")};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IBook>() {
    // The second text given to help names the C++ parameters by position, a result included. For
    // Find, "At, pTitle" gives At to both views and pTitle to the interface view alone. An empty
    // first text, as for Next and Locate, leaves the help line out of the print, and the quotes
    // around "a" are there to see them escaped.
    static const DispatchTable table{
        method_with_outs(2, "Split", &IBook::Split).help("Splits \"a\" text.", "Text, Head, Rest"),
        prop_get(3, "Next", &IBook::get_Next).help({}, "ppNext"),
        method(4, "Find", &IBook::Find).help("Finds a title.", "At, pTitle"),
        method_with_outs_and_result(5, "Locate", &IBook::Locate).help({}, "Title, pShelf, pPosition"),
    };
    return table;
}

namespace typelib_views {

// The entries refer to each other by name or by IID: Binding names "EBinding", and the coclass
// lists IBook::iid. The values 0 and 2 leave a gap, so a print that counted positions instead of
// reading values would show. IShelf is left out, which makes the library's IBook inherit IDispatch
// in the print while the table's IBook derives from IShelf.
const TypeLibrary kBooks{
    .libid = "{5B0C3E71-9A24-4D8E-B6F1-2C7A9E4D1B00}"_guid,
    .name = "BooksLib",
    .help_string = "Books 1.0 Type Library",
    .enumerations = {{.name = "EBinding", .values = {{"Paper", 0}, {"Cloth", 2}}, .help_string = "How bound."}},
    .aliases = {{.name = "Binding", .type = VT_USERDEFINED, .referenced = "EBinding"}},
    .interfaces = {{.iid = IBook::iid,
                    .name = "IBook",
                    .flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION,
                    .dispatch = &dispatch_table<IBook>(),
                    .help_string = "A book."}},
    .coclasses = {{.clsid = "{5B0C3E71-9A24-4D8E-B6F1-2C7A9E4D1B03}"_guid,
                   .name = "Book",
                   .interfaces = {{IBook::iid, IMPLTYPEFLAG_FDEFAULT}}}},
};

// Copies of the few fields the tests compare, so that the TYPEATTR can go back to its owner at
// once. TKIND_MAX marks "nothing read", since no real type has that kind.
struct Attr {
    TYPEKIND kind = TKIND_MAX;
    GUID guid{};
    WORD funcs = 0;
};
// A null or failing info gives the default Attr, so a broken link in a chain shows as a failed
// comparison with TKIND_MAX and not as a crash.
Attr attr_of(ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    if (!info || FAILED(info->GetTypeAttr(&attr))) return {};
    const Attr got{attr->typekind, attr->guid, attr->cFuncs};
    info->ReleaseTypeAttr(attr);
    return got;
}

// Two steps: the index gives a reference handle, and the same info turns the handle into type
// information. A failure in either step leaves the result null, which attr_of and name_of accept.
// `info` itself must not be null. Index 0 leads to the base.
CComPtr<ITypeInfo> reached(ITypeInfo* info, UINT index) {
    HREFTYPE ref = 0;
    CComPtr<ITypeInfo> other;
    if (SUCCEEDED(info->GetRefTypeOfImplType(index, &ref))) info->GetRefTypeInfo(ref, &other.p);
    return other;
}
// All bits set, the index that GetRefTypeOfImplType reserves for going from one view of a dual to
// the other, in both directions.
constexpr UINT kOtherView = static_cast<UINT>(-1);

// MEMBERID_NIL asks for the name of the type itself and not of a member. The "?" returned for null
// or failure differs from the names the tests expect.
std::string name_of(ITypeInfo* info) {
    BSTR name = nullptr;
    if (!info || FAILED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) return "?";
    std::string text = to_utf8(bstr_view(name));
    // The caller owns the BSTR that GetDocumentation returns, so it is freed once the UTF-8 copy
    // is made.
    SysFreeString(name);
    return text;
}

// The member's own name comes first and then its parameters, so Find reads as {"Find", "At",
// "pTitle"} in the interface view. The array holds 8 names, and the longest case here needs 4.
std::vector<std::string> names_of(ITypeInfo* info, MEMBERID id) {
    BSTR names[8] = {};
    UINT count = 0;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles in
    // void functions alone.
    EXPECT_EQ(info->GetNames(id, names, 8, &count), S_OK);
    std::vector<std::string> all;
    for (UINT i = 0; i < count; ++i) {
        all.push_back(to_utf8(bstr_view(names[i])));
        SysFreeString(names[i]);
    }
    return all;
}

// The views of a table's type information and of a library's entry reach
// each other, and the interface view derives from the base's interface view.
TEST(DualViews, EachViewReachesTheOtherAndTheBasesInterfaceView) {
    CComPtr<ITypeLib> library;
    ASSERT_EQ(OpenTypeLibrary(kBooks, &library.p), S_OK);
    CComPtr<ITypeInfo> entry;
    ASSERT_EQ(library->GetTypeInfoOfGuid(IBook::iid, &entry.p), S_OK);
    // The same checks run on the library's entry and on the table's own type information, which
    // are reached by different ways and must behave alike.
    for (ITypeInfo* dispatch : {static_cast<ITypeInfo*>(entry), interface_type_info<IBook>()}) {
        ASSERT_EQ(attr_of(dispatch).kind, TKIND_DISPATCH);
        const CComPtr<ITypeInfo> interface = reached(dispatch, kOtherView);
        ASSERT_EQ(attr_of(interface).kind, TKIND_INTERFACE);
        EXPECT_EQ(attr_of(interface).guid, IBook::iid);
        // Split, Next, Find and Locate. Count belongs to IShelf and is not counted again in the
        // derived interface.
        EXPECT_EQ(attr_of(interface).funcs, 4);
        const CComPtr<ITypeInfo> back = reached(interface, kOtherView);
        EXPECT_EQ(attr_of(back).kind, TKIND_DISPATCH);
        EXPECT_EQ(attr_of(back).guid, IBook::iid);
    }
    // The table's interface view derives from IShelf's interface view.
    const CComPtr<ITypeInfo> base = reached(reached(interface_type_info<IBook>(), kOtherView), 0);
    // The path so far is the dispatch view of IBook, its interface view, and then index 0 of that.
    // From the dispatch view, index 0 would not show the C++ base.
    EXPECT_EQ(attr_of(base).kind, TKIND_INTERFACE);
    EXPECT_EQ(name_of(base), "IShelf");

    const CComPtr<ITypeInfo> interface = reached(entry, kOtherView);
    CComPtr<ITypeLib> containing, entry_containing;
    // The two start values differ, so the comparison of the indexes below can't pass on variables
    // that no call has written.
    UINT index = 99, entry_index = 98;
    ASSERT_EQ(interface->GetContainingTypeLib(&containing.p, &index), S_OK);
    ASSERT_EQ(entry->GetContainingTypeLib(&entry_containing.p, &entry_index), S_OK);
    EXPECT_EQ(containing, entry_containing);
    EXPECT_EQ(index, entry_index) << "both views are the one entry";

    HREFTYPE ref = 0;
    // Index 0 of IShelf's dispatch view is IDispatch, which has a single view, so asking it for
    // the other one must fail with an error and not lead back to itself.
    CComPtr<ITypeInfo> shelf_base = reached(interface_type_info<IShelf>(), 0);
    EXPECT_EQ(shelf_base->GetRefTypeOfImplType(kOtherView, &ref), TYPE_E_ELEMENTNOTFOUND) << "IDispatch is no dual";
}

// The interface view lists every parameter, [out, retval] included, and
// names it; the dispatch view makes it the result. A plain [out] stays a
// parameter in both, before a result too.
TEST(DualViews, TheInterfaceViewListsEveryParameterAndAPlainOutStaysOne) {
    const TypeLibraryAnnouncement announced{kBooks};
    ITypeInfo* dispatch = interface_type_info<IBook>();
    const CComPtr<ITypeInfo> interface = reached(dispatch, kOtherView);
    // Each method appears twice, once per view, and the length of `flags` is also the expected
    // parameter count. Locate shows the difference: the interface view has three parameters and
    // returns HRESULT, while the dispatch view drops pPosition, has two, and returns its VT_I4.
    const struct {
        ITypeInfo* view;
        UINT index;
        std::vector<USHORT> flags;
        VARTYPE returned;
        std::vector<std::string> names;
    } cases[] = {
        {dispatch, 0, {PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FOUT}, VT_VOID, {"Split", "Text", "Head", "Rest"}},
        {interface, 0, {PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FOUT}, VT_HRESULT, {"Split", "Text", "Head", "Rest"}},
        {dispatch, 1, {}, VT_PTR, {"Next"}},
        {interface, 1, {PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}, VT_HRESULT, {"Next", "ppNext"}},
        {dispatch, 2, {PARAMFLAG_FIN}, VT_BSTR, {"Find", "At"}},
        {interface, 2, {PARAMFLAG_FIN, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}, VT_HRESULT, {"Find", "At", "pTitle"}},
        {dispatch, 3, {PARAMFLAG_FIN, PARAMFLAG_FOUT}, VT_I4, {"Locate", "Title", "pShelf"}},
        {interface,
         3,
         {PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL},
         VT_HRESULT,
         {"Locate", "Title", "pShelf", "pPosition"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front() + (c.view == dispatch ? " dispatch" : " interface"));
        FUNCDESC* f = nullptr;
        ASSERT_EQ(c.view->GetFuncDesc(c.index, &f), S_OK);
        // Fatal, because the loop below indexes c.flags by the function's own parameter count and
        // would run past the end if the two differed.
        ASSERT_EQ(f->cParams, static_cast<SHORT>(c.flags.size()));
        for (SHORT i = 0; i < f->cParams; ++i) EXPECT_EQ(f->lprgelemdescParam[i].paramdesc.wParamFlags, c.flags[i]);
        EXPECT_EQ(f->elemdescFunc.tdesc.vt, c.returned);
        EXPECT_EQ(f->funckind, c.view == dispatch ? FUNC_DISPATCH : FUNC_PUREVIRTUAL);
        // Names are asked for by member id, functions by index. The two are different numbers:
        // index 0 is Split, whose id is 2.
        EXPECT_EQ(names_of(c.view, f->memid), c.names);
        c.view->ReleaseFuncDesc(f);
    }
}

// An interface pointer names the library's entry of its interface, one
// pointer deeper in the interface view.
TEST(DualViews, AnInterfacePointerNamesItsEntry) {
    const TypeLibraryAnnouncement announced{kBooks};
    const CComPtr<ITypeInfo> interface = reached(interface_type_info<IBook>(), kOtherView);
    FUNCDESC* f = nullptr;
    // Index 1 is Next, whose only parameter is an IBook**.
    ASSERT_EQ(interface->GetFuncDesc(1, &f), S_OK);
    // Points into the FUNCDESC, so the release waits until the last use of `type`. The chain is
    // pointer, pointer, named type; the dispatch view has one pointer fewer because the result
    // itself is an IBook*.
    const TYPEDESC& type = f->lprgelemdescParam[0].tdesc;
    ASSERT_EQ(type.vt, VT_PTR);
    ASSERT_EQ(type.lptdesc->vt, VT_PTR);
    ASSERT_EQ(type.lptdesc->lptdesc->vt, VT_USERDEFINED);
    CComPtr<ITypeInfo> named;
    // A reference handle has meaning just for the type information that gave it, so the lookup
    // goes through `interface` again.
    EXPECT_EQ(interface->GetRefTypeInfo(type.lptdesc->lptdesc->hreftype, &named.p), S_OK);
    EXPECT_EQ(name_of(named), "IBook");
    interface->ReleaseFuncDesc(f);
}

// Compares the whole text, so a change in the order of entries, the indentation or the spelling of
// a type fails here. Each dual is printed twice, as dispinterface and then as interface, with the
// same IID. The enumeration and the alias were given no GUID and print {-}.
TEST(LibraryPrint, ShowsEveryEntryAndBothViewsOfADual) {
    CComPtr<ITypeLib> library;
    ASSERT_EQ(OpenTypeLibrary(kBooks, &library.p), S_OK);
    EXPECT_EQ(print_type_library(library),
              "library BooksLib {5B0C3E71-9A24-4D8E-B6F1-2C7A9E4D1B00} 1.0\n"
              "  help \"Books 1.0 Type Library\"\n"
              "enum EBinding {-}\n"
              "  help \"How bound.\"\n"
              "  const Paper = 0\n"
              "  const Cloth = 2\n"
              "alias Binding {-} = EBinding\n"
              "dispinterface IBook {5B0C3E71-9A24-4D8E-B6F1-2C7A9E4D1B02} dual oleautomation\n"
              "  help \"A book.\"\n"
              "  inherits IDispatch\n"
              "  method 0x00000002 Split([in] BSTR Text, [out] BSTR* Head, [out] BSTR* Rest) : void\n"
              "    help \"Splits \\\"a\\\" text.\"\n"
              "  get 0x00000003 Next() : IBook*\n"
              "  method 0x00000004 Find([in] long At) : BSTR\n"
              "    help \"Finds a title.\"\n"
              "  method 0x00000005 Locate([in] BSTR Title, [out] long* pShelf) : long\n"
              "interface IBook {5B0C3E71-9A24-4D8E-B6F1-2C7A9E4D1B02} dual oleautomation\n"
              "  help \"A book.\"\n"
              "  inherits IDispatch\n"
              "  method 0x00000002 Split([in] BSTR Text, [out] BSTR* Head, [out] BSTR* Rest) : HRESULT\n"
              "    help \"Splits \\\"a\\\" text.\"\n"
              "  get 0x00000003 Next([out,retval] IBook** ppNext) : HRESULT\n"
              "  method 0x00000004 Find([in] long At, [out,retval] BSTR* pTitle) : HRESULT\n"
              "    help \"Finds a title.\"\n"
              "  method 0x00000005 Locate([in] BSTR Title, [out] long* pShelf, [out,retval] long* pPosition) : HRESULT\n"
              "coclass Book {5B0C3E71-9A24-4D8E-B6F1-2C7A9E4D1B03} cancreate\n"
              "  implements IBook [default]\n");
}

}  // namespace typelib_views

namespace typelib_views {

// An enumeration the interface's library has leads to its entry, or to the
// alias that automation_entry names; one of no entry there is a long.
enum EColour : LONG { Red, Green, Blue };
// Published as the alias EShade of a hidden enumeration _EShade.
enum _EShade : LONG { Light, Dark };
// In no library of this process.
enum EStray : LONG { Lost };

// Paint brings together the cases of a parameter type: an enumeration with an entry, one published
// under an alias, one with no entry, an array, and an enumeration as the result.
struct ILamp : IDispatch {
    static constexpr IID iid = "{8C1F4E20-3A6B-4D7C-9E21-5F0A2B3C4D01}"_guid;
    virtual HRESULT get_Colour(EColour* colour) = 0;
    virtual HRESULT put_Colour(EColour colour) = 0;
    virtual HRESULT Paint(EColour colour, _EShade shade, EStray stray, SAFEARRAY* levels, EColour* previous) = 0;

protected:
    ~ILamp() = default;
};

// Declares no methods beyond its base, because its members exist just as rows of its dispatch
// table.
struct ILampEvents : DispInterface {
    static constexpr IID iid = "{8C1F4E20-3A6B-4D7C-9E21-5F0A2B3C4D02}"_guid;
};

}  // namespace typelib_views

using typelib_views::_EShade;
using typelib_views::EColour;
using typelib_views::ILamp;
using typelib_views::ILampEvents;

// Gives the name under which the library publishes the type. It must equal the alias name in
// kLamps, and it has to be declared before the table below uses _EShade.
template <>
struct quor::com::automation_entry<_EShade> {
    static constexpr const char* name = "EShade";
};

template <>
const DispatchTable& quor::com::dispatch_table<ILamp>() {
    // The list after Paint has one type per C++ parameter. VT_EMPTY leaves the type to be taken
    // from the signature; the fourth slot must be spelled out, since a SAFEARRAY* doesn't say what
    // its elements are. The getter and the setter share id 1, and the setter is given no parameter
    // names, so it prints as "[in] EColour".
    static const DispatchTable table{
        prop_get(1, "Colour", &ILamp::get_Colour).help({}, "pColour"),
        prop_put(1, "Colour", &ILamp::put_Colour),
        method(2, "Paint", &ILamp::Paint, {VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_ARRAY | VT_I4, VT_EMPTY})
            .help({}, "Colour, Shade, Stray, Levels, pPrevious"),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ILampEvents>() {
    // There is no member function to take a signature from, so the parameter's type is passed as a
    // template argument.
    static const DispatchTable table{event<EColour>(1, "Changed").help({}, "Colour")};
    return table;
}

namespace typelib_views {

// EStray is missing on purpose, so that one enumeration stays without an entry. The names and
// values are written out by hand and have to match the C++ enumerators, because Blue set through
// the entry is later compared with the C++ constant.
const TypeLibrary kLamps{
    .libid = "{8C1F4E20-3A6B-4D7C-9E21-5F0A2B3C4D00}"_guid,
    .name = "LampsLib",
    .enumerations = {{.name = "EColour", .values = {{"Red", 0}, {"Green", 1}, {"Blue", 2}}},
                     {.name = "_EShade", .values = {{"Light", 0}, {"Dark", 1}}}},
    .aliases = {{.name = "EShade", .type = VT_USERDEFINED, .referenced = "_EShade"}},
    .interfaces = {{.iid = ILamp::iid,
                    .name = "ILamp",
                    .flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION,
                    .dispatch = &dispatch_table<ILamp>()},
                   {.iid = ILampEvents::iid,
                    .name = "ILampEvents",
                    .kind = TKIND_DISPATCH,
                    .dispatch = &dispatch_table<ILampEvents>()}},
};

class Lamp : public ComObject<Lamp, ILamp> {
public:
    // Public, so a test can read what arrived without another call. It starts at Red, which is 0,
    // so a put of 2 is visible.
    EColour colour = Red;
    HRESULT get_Colour(EColour* colour_out) override {
        *colour_out = colour;
        return S_OK;
    }
    HRESULT put_Colour(EColour value) override {
        colour = value;
        return S_OK;
    }
    // Needed to make the class concrete; no test here calls it. It ignores its arguments and hands
    // back the current colour without changing it.
    HRESULT Paint(EColour, _EShade, EStray, SAFEARRAY*, EColour* previous) override {
        *previous = colour;
        return S_OK;
    }
};

// What a type reads as, followed as a client follows it: "long",
// "SAFEARRAY(long)", "ptr EColour(enum)", "EShade(alias)"...
std::string followed(ITypeInfo* info, const TYPEDESC& type) {
    // The pointed-to type and the reference handle share a union in TYPEDESC, so `vt` decides
    // which may be read. Pointers and arrays recurse: an EColour* is VT_PTR, then VT_USERDEFINED,
    // and gives "ptr EColour(enum)". A named type ends the walk, so an alias is reported as an
    // alias and not as what it stands for.
    switch (type.vt) {
        case VT_PTR: return "ptr " + followed(info, *type.lptdesc);
        case VT_SAFEARRAY: return "SAFEARRAY(" + followed(info, *type.lptdesc) + ")";
        case VT_USERDEFINED: {
            CComPtr<ITypeInfo> entry;
            if (FAILED(info->GetRefTypeInfo(type.hreftype, &entry.p))) return "unresolved";
            const TYPEKIND kind = attr_of(entry).kind;
            return name_of(entry) + (kind == TKIND_ENUM ? "(enum)" : kind == TKIND_ALIAS ? "(alias)" : "(other)");
        }
        case VT_I4: return "long";
        case VT_HRESULT: return "HRESULT";
        case VT_VOID: return "void";
        default: return "vt " + std::to_string(type.vt);
    }
}

// Each parameter's type and then the result's, of member `index`.
std::vector<std::string> member_types(ITypeInfo* info, UINT index) {
    // The result's type is the last element in either view. Reading a property through the
    // dispatch view therefore gives one element, and through the interface view gives two, the
    // second being "HRESULT".
    FUNCDESC* f = nullptr;
    if (FAILED(info->GetFuncDesc(index, &f))) return {"no member"};
    std::vector<std::string> types;
    for (SHORT i = 0; i < f->cParams; ++i) types.push_back(followed(info, f->lprgelemdescParam[i].tdesc));
    types.push_back(followed(info, f->elemdescFunc.tdesc));
    info->ReleaseFuncDesc(f);
    return types;
}

struct Expected {
    UINT index;
    std::vector<std::string> dispatch, interface;
};
// The index counts functions, not ids: 0 is the getter and 1 the setter of Colour, which share an
// id, and 2 is Paint. The stray enumeration reads as "long" in both views, and the last pointer of
// Paint moves from the parameters to the result in the dispatch view.
const Expected kLampMembers[] = {
    {0, {"EColour(enum)"}, {"ptr EColour(enum)", "HRESULT"}},
    {1, {"EColour(enum)", "void"}, {"EColour(enum)", "HRESULT"}},
    {2,
     {"EColour(enum)", "EShade(alias)", "long", "SAFEARRAY(long)", "EColour(enum)"},
     {"EColour(enum)", "EShade(alias)", "long", "SAFEARRAY(long)", "ptr EColour(enum)", "HRESULT"}},
};

// The lamp's entry in `library`, which it opens.
CComPtr<ITypeInfo> lamp_entry(CComPtr<ITypeLib>& library) {
    // Stays null if the library can't be opened or has no such entry, so callers assert on it
    // before use.
    CComPtr<ITypeInfo> entry;
    if (SUCCEEDED(OpenTypeLibrary(kLamps, &library.p))) library->GetTypeInfoOfGuid(ILamp::iid, &entry.p);
    return entry;
}

// Returns void so that it may use ASSERT_TRUE. That assertion ends this helper alone, and the
// calling test goes on.
void expect_lamp_types(ITypeInfo* dispatch) {
    const CComPtr<ITypeInfo> interface = reached(dispatch, kOtherView);
    ASSERT_TRUE(interface);
    for (const Expected& member : kLampMembers) {
        SCOPED_TRACE("member " + std::to_string(member.index));
        EXPECT_EQ(member_types(dispatch, member.index), member.dispatch);
        EXPECT_EQ(member_types(interface, member.index), member.interface);
    }
}

// The library's entry and the type information an object's IDispatch gives
// (its table's, which finds the announced library) read alike.
TEST(EnumerationTypes, AnEnumerationLeadsToItsEntryOrItsAliasInTheSameLibrary) {
    // The table's type information has no library of its own to look in, so the announcement must
    // be in scope while it is read.
    const TypeLibraryAnnouncement announced{kLamps};
    CComPtr<ITypeLib> library;
    const CComPtr<ITypeInfo> entry = lamp_entry(library);
    ASSERT_TRUE(entry);
    {
        SCOPED_TRACE("the library's entry");
        expect_lamp_types(entry);
    }
    {
        SCOPED_TRACE("the table's type information");
        expect_lamp_types(interface_type_info<ILamp>());
    }
    // An event's parameter names its entry too.
    CComPtr<ITypeInfo> events;
    ASSERT_EQ(library->GetTypeInfoOfGuid(ILampEvents::iid, &events.p), S_OK);
    // The parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(member_types(events, 0), (std::vector<std::string>{"EColour(enum)", "void"}));
}

// Without a library that has the entry, an enumeration is the LONG it is.
TEST(EnumerationTypes, AnEnumerationNoLibraryHasIsALong) {
    // No announcement is made here, and the result depends on earlier ones having ended with their
    // tests. Even _EShade, which names its alias, falls back to long, while the array keeps its
    // element type because the table spells it out.
    ITypeInfo* dispatch = interface_type_info<ILamp>();
    EXPECT_EQ(member_types(dispatch, 0), (std::vector<std::string>{"long"}));
    EXPECT_EQ(member_types(dispatch, 2),
              (std::vector<std::string>{"long", "long", "long", "SAFEARRAY(long)", "long"}));
}

TEST(EnumerationTypes, ThePrintNamesTheEntries) {
    CComPtr<ITypeLib> library;
    ASSERT_EQ(OpenTypeLibrary(kLamps, &library.p), S_OK);
    const std::string printed = print_type_library(library);
    // Looks for chosen lines and not for the whole text. The newline at the end of each makes sure
    // that nothing follows the type on its line.
    for (const char* line : {
             "alias EShade {-} = _EShade\n",
             "  get 0x00000001 Colour() : EColour\n",
             "  put 0x00000001 Colour([in] EColour) : void\n",
             "  method 0x00000002 Paint([in] EColour Colour, [in] EShade Shade, [in] long Stray, "
             "[in] SAFEARRAY(long) Levels) : EColour\n",
             "  get 0x00000001 Colour([out,retval] EColour* pColour) : HRESULT\n",
             "  method 0x00000001 Changed([in] EColour Colour) : void\n",
         })
        EXPECT_NE(printed.find(line), std::string::npos) << line << "in\n" << printed;
}

// Calls through the type information convert an enumeration's argument to
// VT_I4, and its result comes back as one.
TEST(EnumerationTypes, CallsThroughTheTypeInformationTakeAnEnumerationAsALong) {
    const TypeLibraryAnnouncement announced{kLamps};
    CComPtr<ITypeLib> library;
    const CComPtr<ITypeInfo> entry = lamp_entry(library);
    ASSERT_TRUE(entry);
    CComPtr<ILamp> lamp;
    Lamp* object = nullptr;
    ASSERT_EQ(Lamp::CreateInstance(&object), S_OK);
    // Attach takes the pointer over without adding a reference. `object` stays a plain pointer to
    // the same lamp, used to look at its field.
    lamp.Attach(object);

    // The value is passed as the text "2", so the call succeeds just if Invoke converts it: "2"
    // becomes the LONG 2, which is Blue.
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"2");
    // A property put has to name its value argument with this id, which is why there is one
    // argument and one named argument.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&value, &named, 1, 1};
    EXPECT_EQ(entry->Invoke(lamp.p, 1, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    // Arguments still belong to the caller after Invoke, so the text is freed here.
    VariantClear(&value);
    EXPECT_EQ(object->colour, typelib_views::Blue);

    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{};
    ASSERT_EQ(entry->Invoke(lamp.p, 1, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    // The getter's C++ type is EColour, but an automation client receives a plain VT_I4, with 2
    // for Blue. Such a value owns nothing and needs no VariantClear.
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 2);
}

}  // namespace typelib_views
