#include "platform/com/typeinfo.h"

#include <algorithm>
#include <new>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"

namespace quor::com {

namespace {

// Type information over a TypeDescription. An interface's members are
// looked for in its table and then in its base interface's type information.
class TypeInfo : public ComObject<TypeInfo, ITypeInfo> {
public:
    // Type information is shared and long-lived; it does not hold a module.
    static constexpr bool locks_module = false;

    explicit TypeInfo(const TypeDescription& description) : d_(description) {}

    HRESULT GetTypeAttr(TYPEATTR** attr) override {
        if (!attr) return E_INVALIDARG;
        *attr = new (std::nothrow) TYPEATTR{};
        if (!*attr) return E_OUTOFMEMORY;
        TYPEATTR& a = **attr;
        a.guid = d_.guid;
        a.memidConstructor = MEMBERID_NIL;
        a.memidDestructor = MEMBERID_NIL;
        a.cbSizeInstance = sizeof(void*);
        a.typekind = d_.kind;
        a.cFuncs = static_cast<WORD>(d_.table ? d_.table->members().size() : 0);
        a.cImplTypes = static_cast<WORD>(d_.impl_types.size());
        a.cbSizeVft = static_cast<WORD>(vtable_slots() * sizeof(void*));
        a.cbAlignment = alignof(void*);
        a.wTypeFlags = d_.flags;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

    HRESULT GetNames(MEMBERID id, BSTR* names, UINT max_names, UINT* count) override {
        if (!names || !count) return E_INVALIDARG;
        *count = 0;
        const Member* member = find(id);
        if (!member) return base() ? base()->GetNames(id, names, max_names, count) : TYPE_E_ELEMENTNOTFOUND;
        if (max_names == 0) return S_OK;
        names[0] = bstr_from_utf8(member->name());
        if (!names[0]) return E_OUTOFMEMORY;
        *count = 1;
        return S_OK;
    }
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
        if (!ref) return E_INVALIDARG;
        if (index >= d_.impl_types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *ref = index;  // a reference is the index of the implemented type
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT index, INT* flags) override {
        if (!flags) return E_INVALIDARG;
        if (index >= d_.impl_types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *flags = d_.impl_types[index].flags;
        return S_OK;
    }
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
        if (ref >= d_.impl_types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *info = d_.impl_types[ref].type_info();
        if (!*info) return E_OUTOFMEMORY;
        (*info)->AddRef();
        return S_OK;
    }
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        if (count == 0) return S_OK;
        if (!names || !ids) return E_INVALIDARG;
        HRESULT found = DISP_E_UNKNOWNNAME;
        if (d_.table) {
            found = d_.table->GetIDsOfNames(names, count, ids);
        } else {
            std::fill(ids, ids + count, DISPID_UNKNOWN);
        }
        if (ids[0] == DISPID_UNKNOWN && base()) return base()->GetIDsOfNames(names, count, ids);
        return found;
    }
    HRESULT Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* arg_error) override {
        if (!instance) return E_INVALIDARG;
        HRESULT done = DISP_E_MEMBERNOTFOUND;
        if (d_.table) done = d_.table->Invoke(instance, id, flags, params, result, exception, arg_error);
        if (done == DISP_E_MEMBERNOTFOUND && base())
            return base()->Invoke(instance, id, flags, params, result, exception, arg_error);
        return done;
    }
    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) override {
        std::string_view text;
        if (id == MEMBERID_NIL) {
            text = d_.name;
        } else if (const Member* member = find(id)) {
            text = member->name();
        } else {
            return base() ? base()->GetDocumentation(id, name, doc, help_context, help_file) : TYPE_E_ELEMENTNOTFOUND;
        }
        if (doc) *doc = nullptr;
        if (help_context) *help_context = 0;
        if (help_file) *help_file = nullptr;
        if (name) {
            *name = bstr_from_utf8(text);
            if (!*name) return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
    HRESULT GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
    HRESULT CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
    HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
    void ReleaseFuncDesc(FUNCDESC*) override {}
    void ReleaseVarDesc(VARDESC*) override {}

private:
    const TypeDescription& d_;

    const Member* find(MEMBERID id) const {
        if (!d_.table) return nullptr;
        for (const Member& member : d_.table->members())
            if (member.id() == id) return &member;
        return nullptr;
    }
    // The interface this one derives from; a coclass has none.
    ITypeInfo* base() const {
        if (d_.kind == TKIND_COCLASS || d_.impl_types.empty()) return nullptr;
        return d_.impl_types.front().type_info();
    }
    std::size_t vtable_slots() const {
        if (d_.kind == TKIND_COCLASS) return 0;
        if (d_.guid == IDispatch::iid) return 7;
        std::size_t slots = d_.impl_types.empty() ? 3 : 0;
        if (ITypeInfo* from = base()) {
            TYPEATTR* attr = nullptr;
            if (SUCCEEDED(from->GetTypeAttr(&attr))) {
                slots = attr->cbSizeVft / sizeof(void*);
                from->ReleaseTypeAttr(attr);
            }
        }
        if (d_.table)
            for (const Member& member : d_.table->members())
                slots = std::max(slots, static_cast<std::size_t>(member.slot() + 1));
        return slots;
    }
};

// IUnknown's three and IDispatch's four further methods.
const TypeDescription kUnknown{IUnknown::iid, "IUnknown", TKIND_INTERFACE, 0, nullptr, {}};
const TypeDescription kDispatch{IDispatch::iid, "IDispatch", TKIND_INTERFACE, 0, nullptr, {{&unknown_type_info, 0}}};

ITypeInfo* kept(const TypeDescription& description) {
    CComPtr<ITypeInfo> made;
    CreateTypeInfo(description, &made);
    return made.Detach();  // lives as long as the process
}

}  // namespace

HRESULT CreateTypeInfo(const TypeDescription& description, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    TypeInfo* made = nullptr;
    // ITypeInfo::CreateInstance hides the creation function of ComObject.
    const HRESULT created = ComObject<TypeInfo, ITypeInfo>::CreateInstance(&made, description);
    *info = made;
    return created;
}

ITypeInfo* unknown_type_info() {
    static ITypeInfo* const info = kept(kUnknown);
    return info;
}

ITypeInfo* dispatch_type_info() {
    static ITypeInfo* const info = kept(kDispatch);
    return info;
}

}  // namespace quor::com
