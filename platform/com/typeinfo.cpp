#include "platform/com/typeinfo.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"
#include "platform/com/typelib.h"
#include "platform/com/typelib_object.h"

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
        case ParamFlow::out: return PARAMFLAG_FOUT;
        case ParamFlow::retval: return PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    }
    return PARAMFLAG_NONE;
}

// References past the implemented types: a dual's other view, and the
// interfaces that parameters point at (the first of them, then one more for each).
constexpr HREFTYPE kOtherViewRef = 0xFFFFFFFFu;
constexpr HREFTYPE kFirstTypeRef = 0x10000u;
// The index that asks a dual for its other view.
constexpr UINT kOtherViewIndex = static_cast<UINT>(-1);

// A FUNCDESC with the storage its pointers point into.
struct FuncDescBlock : FUNCDESC {
    explicit FuncDescBlock(std::size_t count) : FUNCDESC{}, params(count) {
        // A type is at most a pointer to a result's pointer to an interface;
        // reserved so that no node moves.
        nodes.reserve(3 * (count + 1));
    }
    std::vector<ELEMDESC> params;
    std::vector<TYPEDESC> nodes;  // what the VT_PTR types point at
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
        const std::span<const ParamInfo> params = listed_params(member);
        auto* block = new (std::nothrow) FuncDescBlock(params.size());
        if (!block) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < params.size(); ++i) {
            block->params[i].paramdesc.wParamFlags = param_flags(params[i].flow);
            describe_type(params[i], params[i].flow == ParamFlow::in ? 0 : 1, block->params[i].tdesc, block->nodes);
        }
        FUNCDESC& f = *block;
        f.memid = member.id();
        f.lprgelemdescParam = block->params.empty() ? nullptr : block->params.data();
        f.funckind = dispatch_view() ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
        f.invkind = static_cast<INVOKEKIND>(member.kind());
        f.callconv = CC_STDCALL;
        f.cParams = static_cast<SHORT>(params.size());
        f.oVft = static_cast<SHORT>(dispatch_view() || member.slot() < 0 ? 0 : member.slot() * sizeof(void*));
        if (!dispatch_view()) f.elemdescFunc.tdesc.vt = VT_HRESULT;
        else if (!member.has_retval()) f.elemdescFunc.tdesc.vt = VT_VOID;
        else describe_type(member.params().back(), 0, f.elemdescFunc.tdesc, block->nodes);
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
        const Member* member = named(id);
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
        if (index == kOtherViewIndex && d_.other_view) {
            *ref = kOtherViewRef;
            return S_OK;
        }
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
        if (ref == kOtherViewRef && d_.other_view) return CreateTypeInfo(*d_.other_view, info, library_, index_);
        // An implemented type says why it is not there (its library not registered, say).
        if (ref < d_.impl_types.size()) return detail::find_type(d_.impl_types[ref].type_info, info);
        if (ref < kFirstTypeRef) return TYPE_E_ELEMENTNOTFOUND;
        return detail::give_type(referenced(ref), info);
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
    // What a member type refers to: an interface by its IID, or an entry of
    // this type's own library by its name.
    struct Referenced {
        GUID iid{};
        std::string entry{};
        bool operator==(const Referenced&) const = default;
    };
    mutable std::mutex refs_lock_;
    mutable std::vector<Referenced> refs_;
    // The enumeration and alias names looked for in the own library, with
    // the index found (-1: none), so that each is looked for once.
    mutable std::vector<std::pair<std::string, int>> entries_seen_;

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
    // `param`'s type `indirections` pointers deep, its further nodes in
    // `nodes`. An interface that a library describes, and an enumeration
    // that this type's library has, are named by a reference; IUnknown,
    // IDispatch and others keep their VARTYPE, a SAFEARRAY its element's.
    void describe_type(const ParamInfo& param, int indirections, TYPEDESC& type, std::vector<TYPEDESC>& nodes) const {
        TYPEDESC* at = &type;
        const auto point = [&](VARTYPE vt) {
            at->vt = vt;
            at->lptdesc = &nodes.emplace_back();
            at = at->lptdesc;
        };
        for (int i = 0; i < indirections; ++i) point(VT_PTR);
        const HREFTYPE ref = param.iid ? reference_to(*param.iid) : reference_to(param.entry);
        if (!ref) {
            if (param.vt == VT_SAFEARRAY && param.element != VT_EMPTY) {
                point(VT_SAFEARRAY);
                at->vt = param.element;
                return;
            }
            at->vt = param.vt;
            return;
        }
        if (param.iid) point(VT_PTR);
        at->vt = VT_USERDEFINED;
        at->hreftype = ref;
    }
    // The library that holds this type: its own, or the one announced for
    // the type of a table.
    CComPtr<ITypeLib> own_library() const {
        CComPtr<ITypeLib> holder(library_);
        if (!holder) detail::containing_type_library(d_.guid, &holder.p, nullptr);
        return holder;
    }
    // The index in `library` of its enumeration or alias named `name`, or -1.
    static int entry_index(ITypeLib* library, std::string_view name) {
        const UINT count = library->GetTypeInfoCount();
        for (UINT i = 0; i < count; ++i) {
            TYPEKIND kind = TKIND_MAX;
            if (FAILED(library->GetTypeInfoType(i, &kind)) || (kind != TKIND_ENUM && kind != TKIND_ALIAS)) continue;
            BSTR entry = nullptr;
            if (FAILED(library->GetDocumentation(static_cast<INT>(i), &entry, nullptr, nullptr, nullptr))) continue;
            const bool same = to_utf8(bstr_view(entry)) == name;
            SysFreeString(entry);
            if (same) return static_cast<int>(i);
        }
        return -1;
    }
    // The type information of a user type that `iid` names, or null.
    CComPtr<ITypeInfo> type_of(REFGUID iid) const {
        CComPtr<ITypeInfo> found;
        CComPtr<ITypeLib> holder;
        if (library_ && SUCCEEDED(library_->GetTypeInfoOfGuid(iid, &found.p))) return found;
        if (SUCCEEDED(detail::containing_type_library(iid, &holder.p, nullptr)) &&
            SUCCEEDED(holder->GetTypeInfoOfGuid(iid, &found.p)))
            return found;
        const MarshalledInterface* known = find_marshalled_interface(iid);
        return known && known->type_info ? CComPtr<ITypeInfo>(known->type_info()) : nullptr;
    }
    // The reference that names `iid` here; 0 for none (IUnknown, IDispatch,
    // or an interface nothing in the process describes).
    HREFTYPE reference_to(REFIID iid) const {
        if (iid == IUnknown::iid || iid == IDispatch::iid || !type_of(iid)) return 0;
        return reference_to(Referenced{iid, {}});
    }
    // The reference that names the entry `name` of this type's library; 0
    // where it has none (an enumeration of another library is a LONG).
    HREFTYPE reference_to(std::string_view name) const {
        if (name.empty()) return 0;
        const CComPtr<ITypeLib> holder = own_library();
        if (!holder || entry_named(holder, name) < 0) return 0;
        return reference_to(Referenced{GUID_NULL, std::string(name)});
    }
    HREFTYPE reference_to(const Referenced& wanted) const {
        std::lock_guard lock(refs_lock_);
        auto it = std::find(refs_.begin(), refs_.end(), wanted);
        if (it == refs_.end()) it = refs_.insert(refs_.end(), wanted);
        return kFirstTypeRef + static_cast<HREFTYPE>(it - refs_.begin());
    }
    // The index of `holder`'s entry `name`, or -1. The own library of a
    // library's entry is fixed, so each name is looked up there once; a
    // table's type information asks the library announced at the time.
    int entry_named(ITypeLib* holder, std::string_view name) const {
        if (holder != library_) return entry_index(holder, name);
        {
            std::lock_guard lock(refs_lock_);
            for (const auto& [seen, index] : entries_seen_)
                if (seen == name) return index;
        }
        const int index = entry_index(holder, name);
        std::lock_guard lock(refs_lock_);
        entries_seen_.emplace_back(std::string(name), index);
        return index;
    }
    CComPtr<ITypeInfo> referenced(HREFTYPE ref) const {
        Referenced wanted;
        {
            std::lock_guard lock(refs_lock_);
            if (ref - kFirstTypeRef >= refs_.size()) return nullptr;
            wanted = refs_[ref - kFirstTypeRef];
        }
        if (wanted.entry.empty()) return type_of(wanted.iid);
        const CComPtr<ITypeLib> holder = own_library();
        const int index = holder ? entry_named(holder, wanted.entry) : -1;
        CComPtr<ITypeInfo> found;
        if (index >= 0) holder->GetTypeInfo(static_cast<UINT>(index), &found.p);
        return found;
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
    // The member whose names GetNames answers for `id`: of a property, its
    // get, whatever the order of get and put, since only the get names its
    // value (the [out, retval] parameter); else the first with the id.
    const Member* named(MEMBERID id) const {
        const Member* first = find(id);
        if (!first) return nullptr;
        for (const Member& member : d_.table->members())
            if (member.id() == id && member.kind() == MemberKind::get) return &member;
        return first;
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

namespace detail {

HRESULT give_type(ITypeInfo* found, ITypeInfo** info) {
    *info = found;
    if (!found) return TYPE_E_ELEMENTNOTFOUND;
    found->AddRef();
    return S_OK;
}

HRESULT find_type(const std::function<CComPtr<ITypeInfo>()>& source, ITypeInfo** info) {
    *info = nullptr;
    if (const auto* reference = source.target<TypeReference>()) return reference->find(info);
    return give_type(source(), info);
}

}  // namespace detail

HRESULT CreateTypeInfo(const TypeDescription& description, ITypeInfo** info, ITypeLib* library, UINT index) {
    if (!info) return E_POINTER;
    *info = nullptr;
    TypeInfo* made = nullptr;
    // ITypeInfo::CreateInstance hides the creation function of ComObject.
    const HRESULT created = ComObject<TypeInfo, ITypeInfo>::CreateInstance(&made, description, library, index);
    *info = made;
    return created;
}

TypeViews::TypeViews(TypeDescription description) : description_(std::move(description)) {
    if (description_.kind != TKIND_DISPATCH || !(description_.flags & TYPEFLAG_FDUAL)) return;
    interface_view_ = description_;
    interface_view_.kind = TKIND_INTERFACE;
    // Derived from the base's interface view where the base is a dual too.
    for (TypeDescription::ImplType& base : interface_view_.impl_types)
        base.type_info = detail::TypeReference{[dispatch_base = base.type_info](ITypeInfo** info) -> HRESULT {
            CComPtr<ITypeInfo> found;
            if (const HRESULT got = detail::find_type(dispatch_base, &found.p); FAILED(got)) return got;
            HREFTYPE ref = 0;
            CComPtr<ITypeInfo> other;
            if (SUCCEEDED(found->GetRefTypeOfImplType(kOtherViewIndex, &ref)) &&
                SUCCEEDED(found->GetRefTypeInfo(ref, &other.p)))
                return detail::give_type(other, info);
            return detail::give_type(found, info);
        }};
    description_.other_view = &interface_view_;
    interface_view_.other_view = &description_;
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
