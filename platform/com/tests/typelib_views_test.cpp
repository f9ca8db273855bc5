// The two views of a dual interface, plain [out] parameters, and the print
// of a library, as a client reads them through ITypeLib and ITypeInfo.
#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/typelib.h"
#include "platform/com/typelib_print.h"

using namespace quor::com;

namespace typelib_views {

struct IShelf : IDispatch {
    static constexpr IID iid = "{5B0C3E71-9A24-4D8E-B6F1-2C7A9E4D1B01}"_guid;
    virtual HRESULT get_Count(LONG* count) = 0;

protected:
    ~IShelf() = default;
};

// A dual derived from a dual: its interface view derives from the base's.
struct IBook : IShelf {
    using base = IShelf;
    static constexpr IID iid = "{5B0C3E71-9A24-4D8E-B6F1-2C7A9E4D1B02}"_guid;
    virtual HRESULT Split(BSTR text, BSTR* head, BSTR* rest) = 0;
    virtual HRESULT get_Next(IBook** next) = 0;
    virtual HRESULT Find(LONG at, BSTR* title) = 0;
    virtual HRESULT Locate(BSTR title, LONG* shelf, LONG* position) = 0;

protected:
    ~IBook() = default;
};

}  // namespace typelib_views

using typelib_views::IBook;
using typelib_views::IShelf;

template <>
const DispatchTable& quor::com::dispatch_table<IShelf>() {
    static const DispatchTable table{prop_get(1, "Count", &IShelf::get_Count).help("How many.", "pCount")};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IBook>() {
    static const DispatchTable table{
        method_with_outs(2, "Split", &IBook::Split).help("Splits \"a\" text.", "Text, Head, Rest"),
        prop_get(3, "Next", &IBook::get_Next).help({}, "ppNext"),
        method(4, "Find", &IBook::Find).help("Finds a title.", "At, pTitle"),
        method_with_outs_and_result(5, "Locate", &IBook::Locate).help({}, "Title, pShelf, pPosition"),
    };
    return table;
}

namespace typelib_views {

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

struct Attr {
    TYPEKIND kind = TKIND_MAX;
    GUID guid{};
    WORD funcs = 0;
};
Attr attr_of(ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    if (!info || FAILED(info->GetTypeAttr(&attr))) return {};
    const Attr got{attr->typekind, attr->guid, attr->cFuncs};
    info->ReleaseTypeAttr(attr);
    return got;
}

CComPtr<ITypeInfo> reached(ITypeInfo* info, UINT index) {
    HREFTYPE ref = 0;
    CComPtr<ITypeInfo> other;
    if (SUCCEEDED(info->GetRefTypeOfImplType(index, &ref))) info->GetRefTypeInfo(ref, &other.p);
    return other;
}
constexpr UINT kOtherView = static_cast<UINT>(-1);

std::string name_of(ITypeInfo* info) {
    BSTR name = nullptr;
    if (!info || FAILED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) return "?";
    std::string text = to_utf8(bstr_view(name));
    SysFreeString(name);
    return text;
}

std::vector<std::string> names_of(ITypeInfo* info, MEMBERID id) {
    BSTR names[8] = {};
    UINT count = 0;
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
    for (ITypeInfo* dispatch : {static_cast<ITypeInfo*>(entry), interface_type_info<IBook>()}) {
        ASSERT_EQ(attr_of(dispatch).kind, TKIND_DISPATCH);
        const CComPtr<ITypeInfo> interface = reached(dispatch, kOtherView);
        ASSERT_EQ(attr_of(interface).kind, TKIND_INTERFACE);
        EXPECT_EQ(attr_of(interface).guid, IBook::iid);
        EXPECT_EQ(attr_of(interface).funcs, 4);
        const CComPtr<ITypeInfo> back = reached(interface, kOtherView);
        EXPECT_EQ(attr_of(back).kind, TKIND_DISPATCH);
        EXPECT_EQ(attr_of(back).guid, IBook::iid);
    }
    // The table's interface view derives from IShelf's interface view.
    const CComPtr<ITypeInfo> base = reached(reached(interface_type_info<IBook>(), kOtherView), 0);
    EXPECT_EQ(attr_of(base).kind, TKIND_INTERFACE);
    EXPECT_EQ(name_of(base), "IShelf");

    const CComPtr<ITypeInfo> interface = reached(entry, kOtherView);
    CComPtr<ITypeLib> containing, entry_containing;
    UINT index = 99, entry_index = 98;
    ASSERT_EQ(interface->GetContainingTypeLib(&containing.p, &index), S_OK);
    ASSERT_EQ(entry->GetContainingTypeLib(&entry_containing.p, &entry_index), S_OK);
    EXPECT_EQ(containing, entry_containing);
    EXPECT_EQ(index, entry_index) << "both views are the one entry";

    HREFTYPE ref = 0;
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
        ASSERT_EQ(f->cParams, static_cast<SHORT>(c.flags.size()));
        for (SHORT i = 0; i < f->cParams; ++i) EXPECT_EQ(f->lprgelemdescParam[i].paramdesc.wParamFlags, c.flags[i]);
        EXPECT_EQ(f->elemdescFunc.tdesc.vt, c.returned);
        EXPECT_EQ(f->funckind, c.view == dispatch ? FUNC_DISPATCH : FUNC_PUREVIRTUAL);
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
    ASSERT_EQ(interface->GetFuncDesc(1, &f), S_OK);
    const TYPEDESC& type = f->lprgelemdescParam[0].tdesc;
    ASSERT_EQ(type.vt, VT_PTR);
    ASSERT_EQ(type.lptdesc->vt, VT_PTR);
    ASSERT_EQ(type.lptdesc->lptdesc->vt, VT_USERDEFINED);
    CComPtr<ITypeInfo> named;
    EXPECT_EQ(interface->GetRefTypeInfo(type.lptdesc->lptdesc->hreftype, &named.p), S_OK);
    EXPECT_EQ(name_of(named), "IBook");
    interface->ReleaseFuncDesc(f);
}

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
