#include "platform/com/typeinfo.h"

#include <algorithm>
#include <new>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/typelib.h"

namespace quor::com {

namespace {

// The names a row gives its parameters ("Index, pVal"), trimmed, in order.
std::vector<std::string_view> split_param_names(std::string_view text) {
    std::vector<std::string_view> names;
    while (!text.empty()) {
        const auto comma = text.find(',');
        std::string_view name = text.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        names.push_back(name);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return names;
}

USHORT param_flags(ParamFlow flow) {
    switch (flow) {
        case ParamFlow::in:
        case ParamFlow::in_ref: return PARAMFLAG_FIN;
        case ParamFlow::in_out: return PARAMFLAG_FIN | PARAMFLAG_FOUT;
        case ParamFlow::retval: return PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    }
    return PARAMFLAG_NONE;
}

// A FUNCDESC with the storage its pointers point into.
struct FuncDescBlock : FUNCDESC {
    std::vector<ELEMDESC> params;
    std::vector<TYPEDESC> pointed;  // what a VT_PTR parameter points at
};

// An enumeration value's VARDESC with its value.
struct VarDescBlock : VARDESC {
    VARIANT value;
};

// Type information over a TypeDescription. An interface's members are
// looked for in its table and then in its base interface's type information.
class TypeInfo : public ComObject<TypeInfo, ITypeInfo> {
public:
    // Type information is shared and long-lived; it does not hold a module.
    static constexpr bool locks_module = false;

    TypeInfo(const TypeDescription& description, ITypeLib* library, UINT index)
        : d_(description), library_(library), index_(index) {}

    HRESULT GetTypeAttr(TYPEATTR** attr) override {
        if (!attr) return E_INVALIDARG;
        *attr = new (std::nothrow) TYPEATTR{};
        if (!*attr) return E_OUTOFMEMORY;
        TYPEATTR& a = **attr;
        a.guid = d_.guid;
        a.memidConstructor = MEMBERID_NIL;
        a.memidDestructor = MEMBERID_NIL;
        a.cbSizeInstance = d_.kind == TKIND_ENUM ? sizeof(LONG) : sizeof(void*);
        a.typekind = d_.kind;
        a.cFuncs = static_cast<WORD>(d_.table ? d_.table->members().size() : 0);
        a.cVars = static_cast<WORD>(d_.enumeration ? d_.enumeration->values.size() : 0);
        // An alias implements nothing: its one reference is the type it names.
        a.cImplTypes = static_cast<WORD>(d_.kind == TKIND_ALIAS ? 0 : d_.impl_types.size());
        a.cbSizeVft = static_cast<WORD>(vtable_slots() * sizeof(void*));
        a.cbAlignment = d_.kind == TKIND_ENUM ? alignof(LONG) : alignof(void*);
        a.wTypeFlags = d_.flags;
        if (d_.kind == TKIND_ALIAS) {
            a.tdescAlias.vt = d_.alias_type;
            a.tdescAlias.hreftype = 0;
        }
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

    HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = nullptr;
        if (!d_.table || index >= d_.table->members().size()) return TYPE_E_ELEMENTNOTFOUND;
        const Member& member = d_.table->members()[index];
        auto* block = new (std::nothrow) FuncDescBlock{};
        if (!block) return E_OUTOFMEMORY;
        const std::span<const ParamInfo> params = listed_params(member);
        block->params.resize(params.size());
        block->pointed.resize(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) describe_param(params[i], block->params[i], block->pointed[i]);
        FUNCDESC& f = *block;
        f.memid = member.id();
        f.lprgelemdescParam = block->params.empty() ? nullptr : block->params.data();
        f.funckind = dispatch_view() ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
        f.invkind = static_cast<INVOKEKIND>(member.kind());
        f.callconv = CC_STDCALL;
        f.cParams = static_cast<SHORT>(params.size());
        f.oVft = static_cast<SHORT>(dispatch_view() || member.slot() < 0 ? 0 : member.slot() * sizeof(void*));
        VARTYPE returned = VT_HRESULT;
        if (dispatch_view()) returned = member.has_retval() ? member.params().back().vt : VARTYPE{VT_VOID};
        f.elemdescFunc.tdesc.vt = returned;
        *desc = block;
        return S_OK;
    }
    void ReleaseFuncDesc(FUNCDESC* desc) override { delete static_cast<FuncDescBlock*>(desc); }

    HRESULT GetVarDesc(UINT index, VARDESC** desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = nullptr;
        if (!d_.enumeration || index >= d_.enumeration->values.size()) return TYPE_E_ELEMENTNOTFOUND;
        auto* block = new (std::nothrow) VarDescBlock{};
        if (!block) return E_OUTOFMEMORY;
        block->value.vt = VT_I4;
        block->value.lVal = d_.enumeration->values[index].value;
        block->memid = kFirstEnumValueId + static_cast<MEMBERID>(index);
        block->lpvarValue = &block->value;
        block->elemdescVar.tdesc.vt = VT_I4;
        block->varkind = VAR_CONST;
        *desc = block;
        return S_OK;
    }
    void ReleaseVarDesc(VARDESC* desc) override { delete static_cast<VarDescBlock*>(desc); }

    HRESULT GetNames(MEMBERID id, BSTR* names, UINT max_names, UINT* count) override {
        if (!names || !count) return E_INVALIDARG;
        *count = 0;
        if (const EnumValue* value = find_value(id)) return give_names({value->name}, names, max_names, count);
        const Member* member = find(id);
        if (!member) {
            if (const CComPtr<ITypeInfo> from = base()) return from->GetNames(id, names, max_names, count);
            return TYPE_E_ELEMENTNOTFOUND;
        }
        std::vector<std::string_view> all{member->name()};
        const std::vector<std::string_view> given = split_param_names(member->param_names());
        const std::size_t named = std::min(given.size(), named_param_count(*member));
        all.insert(all.end(), given.begin(), given.begin() + static_cast<std::ptrdiff_t>(named));
        return give_names(all, names, max_names, count);
    }
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
        if (!ref) return E_INVALIDARG;
        if (d_.kind == TKIND_ALIAS || index >= d_.impl_types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *ref = index;  // a reference is the index of the implemented type
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT index, INT* flags) override {
        if (!flags) return E_INVALIDARG;
        if (d_.kind == TKIND_ALIAS || index >= d_.impl_types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *flags = d_.impl_types[index].flags;
        return S_OK;
    }
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
        if (ref >= d_.impl_types.size()) return TYPE_E_ELEMENTNOTFOUND;
        CComPtr<ITypeInfo> found = d_.impl_types[ref].type_info();
        if (!found) return TYPE_E_ELEMENTNOTFOUND;  // a type no library of this process describes
        *info = found.Detach();
        return S_OK;
    }
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        if (count == 0) return S_OK;
        if (!names || !ids) return E_INVALIDARG;
        std::fill(ids, ids + count, DISPID_UNKNOWN);
        HRESULT found = DISP_E_UNKNOWNNAME;
        if (d_.table) {
            found = d_.table->GetIDsOfNames(names, count, ids);
        } else if (d_.enumeration && names[0]) {
            const std::string wanted = to_utf8(std::u16string_view(names[0]));
            if (const EnumValue* value = d_.enumeration->find(wanted)) {
                ids[0] = kFirstEnumValueId + static_cast<MEMBERID>(value - d_.enumeration->values.data());
                found = count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        if (ids[0] == DISPID_UNKNOWN)
            if (const CComPtr<ITypeInfo> from = base()) return from->GetIDsOfNames(names, count, ids);
        return found;
    }
    HRESULT Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* arg_error) override {
        if (!instance) return E_INVALIDARG;
        HRESULT done = DISP_E_MEMBERNOTFOUND;
        if (d_.table) done = d_.table->Invoke(instance, id, flags, params, result, exception, arg_error);
        if (done == DISP_E_MEMBERNOTFOUND)
            if (const CComPtr<ITypeInfo> from = base())
                return from->Invoke(instance, id, flags, params, result, exception, arg_error);
        return done;
    }
    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) override {
        std::string_view text;
        std::string help;
        if (id == MEMBERID_NIL) {
            text = d_.name;
            help = d_.help_string.empty() ? detail::announced_help(d_.guid) : d_.help_string;
        } else if (const EnumValue* value = find_value(id)) {
            text = value->name;
        } else if (const Member* member = find(id)) {
            text = member->name();
            help = member->help();
        } else if (const CComPtr<ITypeInfo> from = base()) {
            return from->GetDocumentation(id, name, doc, help_context, help_file);
        } else {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        if (help_context) *help_context = 0;
        if (help_file) *help_file = nullptr;
        if (doc) *doc = nullptr;
        if (name) *name = nullptr;
        if (doc && !help.empty() && !(*doc = bstr_from_utf8(help))) return E_OUTOFMEMORY;
        if (name && !(*name = bstr_from_utf8(text))) {
            if (doc) SysFreeString(*doc), *doc = nullptr;
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override {
        if (!lib) return E_INVALIDARG;
        *lib = nullptr;
        if (!library_) return detail::containing_type_library(d_.guid, lib, index);
        if (index) *index = index_;
        *lib = CComPtr<ITypeLib>(library_).Detach();
        return S_OK;
    }

    HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
    HRESULT CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
    HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }

private:
    const TypeDescription& d_;
    CComPtr<ITypeLib> library_;  // keeps `d_` when the library owns it
    UINT index_;

    // A dispatch interface's view: the [out, retval] parameter is the result.
    bool dispatch_view() const { return d_.kind == TKIND_DISPATCH; }
    std::span<const ParamInfo> listed_params(const Member& member) const {
        return member.params().first(dispatch_view() ? member.argument_count() : member.params().size());
    }
    // The parameters that have names: the value of a put is not named.
    std::size_t named_param_count(const Member& member) const {
        const std::size_t listed = listed_params(member).size();
        const bool assigns = member.kind() == MemberKind::put || member.kind() == MemberKind::putref;
        return assigns && listed > 0 ? listed - 1 : listed;
    }
    static void describe_param(const ParamInfo& param, ELEMDESC& element, TYPEDESC& pointed) {
        element.paramdesc.wParamFlags = param_flags(param.flow);
        if (param.flow == ParamFlow::in) {
            element.tdesc.vt = param.vt;
            return;
        }
        pointed.vt = param.vt;
        element.tdesc.vt = VT_PTR;
        element.tdesc.lptdesc = &pointed;
    }
    static HRESULT give_names(const std::vector<std::string_view>& all, BSTR* names, UINT max_names, UINT* count) {
        const UINT given = static_cast<UINT>(std::min<std::size_t>(all.size(), max_names));
        for (UINT i = 0; i < given; ++i) {
            names[i] = bstr_from_utf8(all[i]);
            if (!names[i]) {
                for (UINT j = 0; j < i; ++j) SysFreeString(names[j]), names[j] = nullptr;
                return E_OUTOFMEMORY;
            }
        }
        *count = given;
        return S_OK;
    }

    const Member* find(MEMBERID id) const {
        if (!d_.table) return nullptr;
        for (const Member& member : d_.table->members())
            if (member.id() == id) return &member;
        return nullptr;
    }
    const EnumValue* find_value(MEMBERID id) const {
        if (!d_.enumeration || id < kFirstEnumValueId) return nullptr;
        const auto index = static_cast<std::size_t>(id - kFirstEnumValueId);
        return index < d_.enumeration->values.size() ? &d_.enumeration->values[index] : nullptr;
    }
    // The interface this one derives from; a coclass, an enumeration and an
    // alias have none.
    CComPtr<ITypeInfo> base() const {
        if (d_.kind != TKIND_INTERFACE && d_.kind != TKIND_DISPATCH) return nullptr;
        if (d_.impl_types.empty()) return nullptr;
        return d_.impl_types.front().type_info();
    }
    std::size_t vtable_slots() const {
        if (d_.kind != TKIND_INTERFACE && d_.kind != TKIND_DISPATCH) return 0;
        if (d_.guid == IDispatch::iid) return 7;
        std::size_t slots = d_.impl_types.empty() ? 3 : 0;
        if (const CComPtr<ITypeInfo> from = base()) {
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

HRESULT CreateTypeInfo(const TypeDescription& description, ITypeInfo** info, ITypeLib* library, UINT index) {
    if (!info) return E_POINTER;
    *info = nullptr;
    TypeInfo* made = nullptr;
    // ITypeInfo::CreateInstance hides the creation function of ComObject.
    const HRESULT created = ComObject<TypeInfo, ITypeInfo>::CreateInstance(&made, description, library, index);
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
