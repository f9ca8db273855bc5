/*
 * Routes late-bound Automation calls to C++ member functions through a per-interface table. Rows
 * are checked when the table is built, and lookups afterwards just read it. GetIDsOfNames turns a
 * name into a DISPID; Invoke takes that DISPID with the call flags, finds one row and hands the
 * arguments to its invoker, which converts them and makes the call. The thread's error information
 * links a failing member to its caller, so Invoke clears it before the call and fill_exception
 * takes it right after.
 */
#include "platform/com/dispatch.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "platform/com/errorinfo.h"

namespace quor::com {

namespace {

bool is_put(MemberKind kind) { return kind == MemberKind::put || kind == MemberKind::putref; }

// Member names are ASCII identifiers; other characters only match themselves.
template <class Given>
bool same_name(Given given, std::string_view name) {
    if (given.size() != name.size()) return false;
    auto fold = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    // Both sides widen through unsigned types, so a table byte such as 0x80 cannot sign-extend
    // into a huge char32_t.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (fold(static_cast<std::make_unsigned_t<typename Given::value_type>>(given[i])) !=
            fold(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// The named-argument rules: a put takes its value as DISPID_PROPERTYPUT and
// nothing else is named.
HRESULT check_named_arguments(const Member& member, const DISPPARAMS& params) {
    if (is_put(member.kind())) {
        if (params.cNamedArgs == 0) return DISP_E_PARAMNOTFOUND;
        // The count is tested before the array is read. Named arguments come first in rgvarg, so
        // the put value sits at index 0, where the invoker looks for the last parameter: with an
        // index and a value, position is 2 - 1 - 1 = 0.
        if (params.cNamedArgs != 1 || !params.rgdispidNamedArgs ||
            params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_NONAMEDARGS;
        return S_OK;
    }
    return params.cNamedArgs == 0 ? S_OK : DISP_E_NONAMEDARGS;
}

}  // namespace

Member::Member(DISPID id, std::string_view name, MemberKind kind, std::vector<ParamInfo> params,
               detail::Invoker invoke, const void* function, std::size_t function_size, int slot,
               detail::ProxyEntryFor proxy_entries)
    : id_(id),
      name_(name),
      kind_(kind),
      params_(std::move(params)),
      invoke_(invoke),
      slot_(slot),
      proxy_entries_(proxy_entries) {
    // Needs params_ already set, as has_retval reads its last entry. A get with one trailing
    // pointer has one parameter but takes 0 arguments.
    argument_count_ = static_cast<UINT>(params_.size() - (has_retval() ? 1 : 0));
    // An event passes no function, and its bytes stay zero.
    std::memset(function_, 0, sizeof function_);
    if (function_size > sizeof function_) throw std::logic_error("dispatch table: member pointer too large");
    if (function) std::memcpy(function_, function, function_size);
}

DispatchTable::DispatchTable(std::initializer_list<Member> members) : members_(members) {
    // Indexes rather than pointers, so the entries stay right when the table is copied.
    for (std::size_t i = 0; i < members_.size(); ++i) by_id_.emplace_back(members_[i].id(), i);
    std::stable_sort(by_id_.begin(), by_id_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A DISPID has one name and at most one member of each kind; a name has one DISPID.
    for (std::size_t i = 0; i < members_.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const Member& a = members_[i];
            const Member& b = members_[j];
            const bool same_id = a.id() == b.id();
            const bool named_alike = same_name(a.name(), b.name());
            // A get and a put may share DISPID 3 as "Enabled"; a second get under 3, the name
            // "Active" under 3, or "enabled" under 4 throws.
            if ((same_id && (a.kind() == b.kind() || !named_alike)) || (!same_id && named_alike))
                throw std::invalid_argument("dispatch table: members clash");
        }
    }
}

const Member* DispatchTable::find(DISPID id, WORD flags) const {
    // The 0 in the key is a filler: the comparison looks at the DISPID alone.
    const auto range = std::equal_range(by_id_.begin(), by_id_.end(), std::pair<DISPID, std::size_t>{id, 0},
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
    auto of_kind = [&](MemberKind kind) -> const Member* {
        for (auto it = range.first; it != range.second; ++it)
            if (members_[it->second].kind() == kind) return &members_[it->second];
        return nullptr;
    };
    auto wanted = [&](WORD flag, MemberKind kind) -> const Member* { return (flags & flag) ? of_kind(kind) : nullptr; };
    // Put flags decide first: a call carrying one never falls back to a method or get.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        const Member* put = wanted(DISPATCH_PROPERTYPUT, MemberKind::put);
        return put ? put : wanted(DISPATCH_PROPERTYPUTREF, MemberKind::putref);
    }
    // Clients call a property get as METHOD|PROPERTYGET too.
    const Member* called = wanted(DISPATCH_METHOD, MemberKind::method);
    // With flags 3 (METHOD | PROPERTYGET) and only a get under the DISPID, the method lookup
    // yields null and the get is returned.
    return called ? called : wanted(DISPATCH_PROPERTYGET, MemberKind::get);
}

DISPID DispatchTable::id_of(std::u16string_view name) const {
    for (const Member& member : members_)
        if (same_name(name, member.name())) return member.id();
    return DISPID_UNKNOWN;
}

HRESULT DispatchTable::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
    if (count == 0) return S_OK;
    if (!names || !ids) return E_INVALIDARG;
    // Every id is set before the lookup because DispatchLayer reads ids[0] after
    // DISP_E_UNKNOWNNAME to decide whether to ask the next table. A known member with one
    // parameter name gives its DISPID, then DISPID_UNKNOWN, and still DISP_E_UNKNOWNNAME.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (names[0]) ids[0] = id_of(names[0]);
    // Parameter names are not in the table.
    return ids[0] == DISPID_UNKNOWN || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT DispatchTable::Invoke(void* object, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* exception, UINT* arg_error) const {
    if (!object) return E_INVALIDARG;
    const Member* member = find(id, flags);
    // Event rows have no invoker and end here too. DispatchLayer moves on to its next table on
    // exactly this code, so other failures must not use it.
    if (!member || !member->invoke_) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{};
    DISPPARAMS& given = params ? *params : none;
    if (const HRESULT named = check_named_arguments(*member, given); FAILED(named)) return named;
    // The invoker indexes rgvarg by parameter position without checking bounds, so the count and
    // the array must be settled before it runs.
    if (given.cArgs != member->argument_count()) return DISP_E_BADPARAMCOUNT;
    if (given.cArgs && !given.rgvarg) return E_INVALIDARG;
    // VariantInit releases nothing, so the result is treated as uninitialized; it stays VT_EMPTY
    // if the call fails.
    if (result) VariantInit(result);

    // Whatever error information the thread holds now is not this call's.
    SetErrorInfo(0, nullptr);
    // Tells a failure returned by the member from one in converting its arguments. The latter goes
    // back unchanged, with arg_error set, and never becomes DISP_E_EXCEPTION.
    bool member_failed = false;
    const HRESULT done = member->invoke_(*member, object, given, result, arg_error, member_failed);
    if (!member_failed || !exception) return done;
    fill_exception(exception, done);
    return DISP_E_EXCEPTION;
}

void fill_exception(EXCEPINFO* exception, HRESULT result) {
    *exception = EXCEPINFO{};
    // Set before the early return below, so the caller gets the member's HRESULT even when no
    // error information was left.
    exception->scode = result;
    CComPtr<IErrorInfo> info;
    // Compared with S_OK because GetErrorInfo reports "none" as S_FALSE, which FAILED would let
    // through.
    if (GetErrorInfo(0, &info) != S_OK || !info) return;
    info->GetSource(&exception->bstrSource);
    info->GetDescription(&exception->bstrDescription);
    info->GetHelpFile(&exception->bstrHelpFile);
    info->GetHelpContext(&exception->dwHelpContext);
}

namespace detail {

bool vartype_override_allowed(VARTYPE deduced, VARTYPE named) {
    // Pairs whose values share one C++ type and one VARIANT field.
    static constexpr std::pair<VARTYPE, VARTYPE> kSameStorage[] = {
        {VT_I2, VT_BOOL}, {VT_R8, VT_DATE}, {VT_I4, VT_INT}, {VT_I4, VT_ERROR}, {VT_UI4, VT_UINT},
    };
    if (deduced == named) return true;
    // The pairs run one way, deduced type first: a deduced VT_I2 may be named VT_BOOL, but a
    // deduced VT_BOOL may not be named VT_I2.
    return std::find(std::begin(kSameStorage), std::end(kSameStorage), std::pair{deduced, named}) !=
           std::end(kSameStorage);
}

}  // namespace detail

}  // namespace quor::com
