/*
 * Serves a library description through ITypeLib. The constructor turns the description into an
 * ordered list of entries, and an entry's position there is the index that the lookups,
 * GetTypeInfo and GetDocumentation share. References between types are stored as closures and
 * resolved when a type info asks for them, first among these entries and then outside the library.
 * The list does not change after construction, so indexes and references into it stay valid for
 * the life of the object.
 */
#include "platform/com/typelib_object.h"

#include <algorithm>
#include <deque>
#include <new>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

namespace quor::com::detail {
namespace {

// A dual interface's entry is its dispatch view, as the type information
// of its table is.
TYPEKIND entry_kind(const InterfaceDescription& i) { return (i.flags & TYPEFLAG_FDUAL) ? TKIND_DISPATCH : i.kind; }

// ITypeLib over a description: one TypeDescription for each entry (with a
// dual's interface view beside it), made once; each ITypeInfo it gives keeps
// the library (and so its description).
class TypeLibraryObject : public ComObject<TypeLibraryObject, ITypeLib> {
public:
    static constexpr bool locks_module = false;

    explicit TypeLibraryObject(const TypeLibrary& library) : library_(library) {
        std::vector<const void*> placed;  // the descriptions made into entries so far
        // Skips a null description (a name with no match of that kind) and one already placed,
        // told apart by address. make runs only past this check, so the dereferences in
        // place_named never meet a null pointer. The duplicate test needs the find functions to
        // return pointers to the library's own elements, the same addresses the loops below take.
        const auto place = [&](const void* description, auto make) {
            if (!description || std::find(placed.begin(), placed.end(), description) != placed.end()) return;
            placed.push_back(description);
            entries_.emplace_back(make());
        };
        // Tries every kind, so a name shared by an enumeration and a coclass places both, and a
        // name that matches nothing adds no entry.
        const auto place_named = [&](const std::string& name) {
            place(library.find_enumeration(name), [&] { return enum_entry(*library.find_enumeration(name)); });
            place(library.find_alias(name), [&] { return alias_entry(*library.find_alias(name)); });
            place(library.find_interface(name), [&] { return interface_entry(*library.find_interface(name)); });
            place(library.find_coclass(name), [&] { return coclass_entry(*library.find_coclass(name)); });
        };
        for (const std::string& name : library.type_order) place_named(name);
        for (const EnumDescription& e : library.enumerations) place(&e, [&] { return enum_entry(e); });
        for (const AliasDescription& a : library.aliases) place(&a, [&] { return alias_entry(a); });
        for (const InterfaceDescription& i : library.interfaces) place(&i, [&] { return interface_entry(i); });
        for (const CoclassDescription& c : library.coclasses) place(&c, [&] { return coclass_entry(c); });
    }

    UINT GetTypeInfoCount() override { return static_cast<UINT>(entries_.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
        if (index >= entries_.size()) return TYPE_E_ELEMENTNOTFOUND;
        // Passes this object and the index along, so the type info can name its containing library
        // and its place in it.
        return CreateTypeInfo(entries_[index].description(), info, this, index);
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
        if (!kind) return E_INVALIDARG;
        if (index >= entries_.size()) return TYPE_E_ELEMENTNOTFOUND;
        *kind = entries_[index].description().kind;
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
        const int index = index_of(guid);
        return index < 0 ? TYPE_E_ELEMENTNOTFOUND : GetTypeInfo(static_cast<UINT>(index), info);
    }
    HRESULT GetLibAttr(TLIBATTR** attr) override {
        // The caller owns the structure and must hand it back through ReleaseTLibAttr, whose
        // delete matches this new.
        if (!attr) return E_INVALIDARG;
        *attr = new (std::nothrow)
            TLIBATTR{library_.libid, library_.lcid, SYS_WIN32, library_.major, library_.minor, library_.flags};
        return *attr ? S_OK : E_OUTOFMEMORY;
    }
    void ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }
    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) override {
        if (index == -1) {
            // The help file is withheld from document(), which would set it to null; only the
            // library itself has one, filled in below.
            const HRESULT documented = document(library_.name, library_.help_string, name, doc, help_context, nullptr);
            if (FAILED(documented) || !help_file) return documented;
            *help_file = library_.help_file.empty() ? nullptr : bstr_from_utf8(library_.help_file);
            return S_OK;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return TYPE_E_ELEMENTNOTFOUND;
        const TypeDescription& entry = entries_[static_cast<std::size_t>(index)].description();
        return document(entry.name, entry.help_string, name, doc, help_context, help_file);
    }

    HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
    HRESULT FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override { return E_NOTIMPL; }

private:
    // Every out pointer is optional. An empty help string yields a null BSTR, and the two strings
    // are delivered together or not at all.
    static HRESULT document(std::string_view text, std::string_view help, BSTR* name, BSTR* doc,
                            DWORD* help_context, BSTR* help_file) {
        if (help_context) *help_context = 0;
        if (help_file) *help_file = nullptr;
        if (doc) *doc = help.empty() ? nullptr : bstr_from_utf8(help);
        if (name) *name = bstr_from_utf8(text);
        // A null doc counts as a failed allocation only when there was help text to convert. If
        // either string failed, the other is freed too, so the caller has nothing to release after
        // E_OUTOFMEMORY.
        if ((doc && !help.empty() && !*doc) || (name && !*name)) {
            if (doc) SysFreeString(*doc), *doc = nullptr;
            if (name) SysFreeString(*name), *name = nullptr;
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    int index_of(REFGUID guid) const {
        // A description's GUID defaults to GUID_NULL, so without this check a search for it would
        // return the first entry that has no GUID.
        if (guid == GUID_NULL) return -1;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].description().guid == guid) return static_cast<int>(i);
        return -1;
    }
    int index_of(std::string_view name, TYPEKIND kind) const {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].description().kind == kind && entries_[i].description().name == name)
                return static_cast<int>(i);
        return -1;
    }
    CComPtr<ITypeInfo> entry(int index) {
        CComPtr<ITypeInfo> info;
        if (index >= 0) GetTypeInfo(static_cast<UINT>(index), &info);
        return info;
    }

    // A type the library refers to: its own entry, else the entry of the
    // library that describes it (another library's interface), else the type
    // information of its table where it is a dual of no library. When none
    // has it, the reason the other library could not be read. The type
    // information that calls keeps this library.
    TypeReference by_guid(const GUID& guid) {
        // The GUID is captured by copy because the closure runs after by_guid has returned.
        // Resolving late also lets an entry refer to one placed after it, such as a coclass that
        // type_order puts ahead of its interfaces.
        return {[this, guid](ITypeInfo** info) -> HRESULT {
            if (guid == IUnknown::iid) return give_type(unknown_type_info(), info);
            if (guid == IDispatch::iid) return give_type(dispatch_type_info(), info);
            if (const int index = index_of(guid); index >= 0) return GetTypeInfo(static_cast<UINT>(index), info);
            const HRESULT outside = outside_type_info(guid, info);
            if (SUCCEEDED(outside)) return outside;
            const MarshalledInterface* known = find_marshalled_interface(guid);
            return known && known->type_info ? give_type(known->type_info(), info) : outside;
        }};
    }
    // The base of an interface: the one its table's interface derives from
    // when this process knows it, else IDispatch or IUnknown by its kind.
    TypeReference base_of(const InterfaceDescription& i) {
        // Worked out now and copied with the IID, so the closure does not hold on to i. A
        // TKIND_INTERFACE with TYPEFLAG_FDUAL falls back to IDispatch; one with no flags falls
        // back to IUnknown.
        const bool dispatch = entry_kind(i) == TKIND_DISPATCH || (i.flags & TYPEFLAG_FOLEAUTOMATION);
        return {[this, iid = i.iid, dispatch](ITypeInfo** info) -> HRESULT {
            const MarshalledInterface* known = find_marshalled_interface(iid);
            // Going through by_guid gives this library's own entry for the base when it has one.
            if (known && known->base) return by_guid(known->base->iid).find(info);
            return give_type(dispatch ? dispatch_type_info() : unknown_type_info(), info);
        }};
    }
    static TypeDescription enum_entry(const EnumDescription& e) {
        // Keeps the address of e, so e must be the library's own element and not a temporary copy.
        return {e.guid, e.name, TKIND_ENUM, 0, nullptr, {}, e.help_string, &e};
    }
    TypeDescription interface_entry(const InterfaceDescription& i) {
        return {i.iid, i.name, entry_kind(i), i.flags, i.dispatch, {{base_of(i), 0}}, i.help_string};
    }
    TypeDescription coclass_entry(const CoclassDescription& c) {
        TypeDescription d{c.clsid, c.name, TKIND_COCLASS, c.flags, nullptr, {}, c.help_string};
        for (const CoclassInterface& i : c.interfaces) d.impl_types.push_back({by_guid(i.iid), i.flags});
        return d;
    }
    TypeDescription alias_entry(const AliasDescription& a) {
        TypeDescription d{a.guid, a.name, TKIND_ALIAS, 0, nullptr, {}, a.help_string};
        d.alias_type = a.type;
        if (a.type == VT_USERDEFINED) {
            // The kinds are tried in this order and the first match wins, so a name borne by both
            // an enumeration and an interface resolves to the enumeration. A name found under no
            // kind gives null.
            d.impl_types.push_back({[this, referenced = a.referenced]() -> CComPtr<ITypeInfo> {
                                        for (TYPEKIND kind : {TKIND_ENUM, TKIND_ALIAS, TKIND_DISPATCH,
                                                              TKIND_INTERFACE, TKIND_COCLASS})
                                            if (const int index = index_of(referenced, kind); index >= 0)
                                                return entry(index);
                                        return nullptr;
                                    },
                                    0});
        }
        return d;
    }

    // Held by reference, so the description must outlive this object and stay where it is.
    const TypeLibrary& library_;
    // A deque leaves existing elements in place as it grows at the end, where a vector could move
    // them.
    std::deque<TypeViews> entries_;  // never changed once made: type infos refer to them
};

}  // namespace

HRESULT NewTypeLibraryObject(const TypeLibrary& library, ITypeLib** made) {
    if (!made) return E_POINTER;
    *made = nullptr;
    TypeLibraryObject* object = nullptr;
    const HRESULT created = ComObject<TypeLibraryObject, ITypeLib>::CreateInstance(&object, library);
    *made = object;
    return created;
}

}  // namespace quor::com::detail
