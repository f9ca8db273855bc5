#pragma once
// Dispatch tables. An interface declares once, beside itself, what each
// member is to Automation (DISPID, name, kind) and which member function it
// is; argument conversion follows from the function's signature:
//
//     template <>
//     inline const quor::com::DispatchTable& quor::com::dispatch_table<IKvServers>() {
//         static const DispatchTable table{
//             prop_get(1, "Count", &IKvServers::get_Count),
//             method(2, "Add", &IKvServers::Add),
//             prop_get(3, "Enabled", &IKvServers::get_Enabled, {VT_BOOL}),
//             prop_put(3, "Enabled", &IKvServers::put_Enabled, {VT_BOOL}),
//         };
//         return table;
//     }
//
// (or declare the specialization in the header and define it in a .cpp).
// ComObject implements IDispatch from the tables of the dual interfaces it
// lists; ITypeInfo comes from the same table. Interfaces derived from
// IUnknown declare their tables the same way: the table then describes the
// vtable (slot, argument types, in and out) and can call through it.
//
// Signatures: every member returns HRESULT. A parameter is [in] when it is
// a value (see dispatch_values.h for the types) and [in, out] when it
// points at one; the trailing pointer of a method or property get is the
// [out, retval] result. The optional list names each parameter's VARTYPE
// in order where the C++ type cannot tell: VT_BOOL for a VARIANT_BOOL
// (a SHORT), VT_DATE for a DATE (a DOUBLE), VT_INT/VT_UINT/VT_ERROR for
// the 32-bit integers, VT_ARRAY | VT_UI1 for a SAFEARRAY of bytes (the
// element is what type information says; any array still passes). VT_EMPTY
// keeps the deduced type. An enumeration is described as its library entry
// (automation_entry in dispatch_values.h).
//
// Events: a dispinterface (derived from DispInterface) may have a table of
// `event<Args...>(id, name)` entries, which gives its type information; it
// is fired with fire(sink, id, args...) below.
//
// Invoke follows the Automation rules: arguments arrive in reverse order;
// VT_BYREF arguments are read through; other types are coerced with
// VariantChangeType; a property put takes its value as the named argument
// DISPID_PROPERTYPUT; no other named arguments are accepted. A failing
// member gives DISP_E_EXCEPTION with EXCEPINFO filled from the error
// information it left (its HRESULT in scode), or, when the caller gave no
// EXCEPINFO, the member's HRESULT itself.
#include <array>
#include <concepts>
#include <cstring>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/dispatch_values.h"
#include "platform/com/object.h"
#include "platform/com/proxy_entry.h"
#include "platform/com/typeinfo.h"

namespace quor::com {

enum class MemberKind : WORD {
    method = DISPATCH_METHOD,
    get = DISPATCH_PROPERTYGET,
    put = DISPATCH_PROPERTYPUT,
    putref = DISPATCH_PROPERTYPUTREF,
};

// in_ref: an [in] value the caller passes by reference (an array, say):
// the callee reads it through the pointer and nothing comes back.
// out: a plain [out] value, which the callee writes and never reads; only
// [out, retval] is the result.
enum class ParamFlow : BYTE { in, in_ref, in_out, out, retval };

struct ParamInfo {
    VARTYPE vt;       // the base type: VT_I4, VT_BSTR, VT_VARIANT, VT_SAFEARRAY, VT_DISPATCH...
    ParamFlow flow;
    const IID* iid;   // the interface of an interface pointer, else null
    // An enumeration's entry in the interface's type library, by name (see
    // automation_entry); it travels and converts as `vt` all the same.
    std::string_view entry{};
    // A SAFEARRAY's element type where the row names it; VT_EMPTY where not.
    VARTYPE element = VT_EMPTY;
};

class Member;

namespace detail {
// Calls the member on `object` with the caller's arguments; sets
// `member_failed` when the member itself returned the failure.
using Invoker = HRESULT (*)(const Member& member, void* object, DISPPARAMS& params, VARIANT* result,
                            UINT* arg_error, bool& member_failed);
}  // namespace detail

// One entry of a table.
class Member {
public:
    DISPID id() const { return id_; }
    std::string_view name() const { return name_; }
    MemberKind kind() const { return kind_; }
    std::span<const ParamInfo> params() const { return params_; }
    // The arguments a caller passes (the parameters without [out, retval]).
    UINT argument_count() const { return argument_count_; }
    bool has_retval() const { return !params_.empty() && params_.back().flow == ParamFlow::retval; }
    // The member function's vtable slot, QueryInterface being 0; -1 for an event.
    int slot() const { return slot_; }

    // What a type library says of the member: its help string, and its
    // parameters' names in order, separated by commas ("Index, pVal").
    // Both name text of static storage (literals).
    std::string_view help() const { return help_; }
    std::string_view param_names() const { return param_names_; }
    // A row states them in place:
    //     method(2, "Add", &IKvServers::Add).help("Adds a server.", "server")
    Member&& help(std::string_view text, std::string_view param_names = {}) && {
        help_ = text;
        param_names_ = param_names;
        return std::move(*this);
    }

    // What a proxy's vtable holds at this member's slot (proxy_entry.h); null
    // for an event.
    detail::ProxyEntry proxy_entry() const { return proxy_entries_ ? proxy_entries_(slot_) : nullptr; }

    template <class Fn>
    Fn function() const {
        Fn fn;
        std::memcpy(&fn, function_, sizeof fn);
        return fn;
    }

    Member(DISPID id, std::string_view name, MemberKind kind, std::vector<ParamInfo> params, detail::Invoker invoke,
           const void* function, std::size_t function_size, int slot,
           detail::ProxyEntryFor proxy_entries = nullptr);

private:
    friend class DispatchTable;

    DISPID id_;
    std::string_view name_;
    std::string_view help_;
    std::string_view param_names_;
    MemberKind kind_;
    std::vector<ParamInfo> params_;
    UINT argument_count_;
    detail::Invoker invoke_;
    int slot_;
    detail::ProxyEntryFor proxy_entries_;
    alignas(std::max_align_t) unsigned char function_[2 * sizeof(void*)];
};

class DispatchTable {
public:
    DispatchTable(std::initializer_list<Member> members);

    std::span<const Member> members() const { return members_; }
    // The member that `flags` (DISPATCH_*) call under `id`, or null.
    const Member* find(DISPID id, WORD flags) const;
    // DISPID_UNKNOWN when no member has the name (compared without case).
    DISPID id_of(std::u16string_view name) const;

    // IDispatch::GetIDsOfNames without the IID: names[0] is the member;
    // further names (parameters) are unknown here.
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;
    // IDispatch::Invoke on `object`, the interface pointer the table describes.
    HRESULT Invoke(void* object, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT* arg_error) const;

private:
    std::vector<Member> members_;
    std::vector<std::pair<DISPID, std::size_t>> by_id_;  // sorted, for find
};

// The table of interface I; each interface with a table specializes it.
template <class I>
const DispatchTable& dispatch_table();

// An interface family: the instances of one interface template, which
// writes its members once as `static DispatchTable family_table()` and
// gives each instance its own `iid` and `interface_name`. Each instance has
// a table, type information and marshal description of its own.
template <class I>
concept interface_family = requires {
    { I::family_table() } -> std::same_as<DispatchTable>;
    { I::interface_name } -> std::convertible_to<std::string_view>;
};
template <class I>
    requires interface_family<I>
const DispatchTable& dispatch_table() {
    static const DispatchTable table = I::family_table();
    return table;
}

// Fills `exception` from the thread's error information (which it takes)
// for a member that failed with `result`.
void fill_exception(EXCEPINFO* exception, HRESULT result);

namespace detail {

// The unqualified name of I, as the compiler spells it.
template <class I>
std::string_view type_name() {
    std::string_view text = __PRETTY_FUNCTION__;
    const auto start = text.find("I = ") + 4;
    text = text.substr(start, text.find_first_of(";]", start) - start);
    const auto scope = text.rfind("::");
    return scope == std::string_view::npos ? text : text.substr(scope + 2);
}

// The library entry that enumeration E names: the one automation_entry
// gives, else the entry of E's own name.
template <class E>
std::string_view entry_of() {
    if constexpr (requires { automation_entry<E>::name; }) {
        return automation_entry<E>::name;
    } else {
        return type_name<E>();
    }
}

template <class P>
ParamInfo deduced_param(ParamFlow flow) {
    using V = std::conditional_t<ByReference<P>, std::remove_pointer_t<P>, P>;
    ParamInfo info{Value<V>::vt, flow, nullptr};
    if constexpr (InterfacePointer<V>) info.iid = &std::remove_pointer_t<V>::iid;
    if constexpr (Enum<V>) info.entry = entry_of<V>();
    return info;
}

// A parameter's VARTYPE may be named only where the C++ type stores it the same way.
bool vartype_override_allowed(VARTYPE deduced, VARTYPE named);

// `by_reference`: how a pointer that is not the result passes.
template <class... Ps>
std::vector<ParamInfo> describe_params(bool retval, std::initializer_list<VARTYPE> named,
                                       ParamFlow by_reference = ParamFlow::in_out) {
    std::vector<ParamInfo> params;
    std::size_t index = 0;
    constexpr std::size_t count = sizeof...(Ps);
    [[maybe_unused]] auto add = [&]<class P>() {
        const bool last = ++index == count;
        params.push_back(deduced_param<P>(ByReference<P> ? (last && retval ? ParamFlow::retval : by_reference)
                                                         : ParamFlow::in));
    };
    (add.template operator()<Ps>(), ...);
    if (named.size() != 0) {
        if (named.size() != count) throw std::invalid_argument("dispatch table: one VARTYPE per parameter");
        auto it = named.begin();
        for (ParamInfo& param : params) {
            const VARTYPE vt = *it++;
            if (vt == VT_EMPTY) continue;
            if (param.vt == VT_SAFEARRAY && (vt & VT_ARRAY) && (vt & ~VT_ARRAY) != VT_EMPTY) {
                param.element = static_cast<VARTYPE>(vt & ~VT_ARRAY);
                continue;
            }
            if (!vartype_override_allowed(param.vt, vt))
                throw std::invalid_argument("dispatch table: VARTYPE does not fit the parameter");
            param.vt = vt;
        }
    }
    return params;
}

// One [in] argument.
template <class P>
struct InArg {
    Cell cell;
    P value{};
    HRESULT load(VARIANT* src, const ParamInfo& info) { return Value<P>::load(src, info.vt, cell, value); }
    P get() { return value; }
};
// One [in, out] argument.
template <class P>
struct RefArg {
    using V = std::remove_pointer_t<P>;
    static_assert(requires(VARIANT* s, Cell& c, P& p) { Value<V>::bind(s, VT_EMPTY, c, p); },
                  "this type cannot be an [in, out] parameter");
    Cell cell;
    P pointer = nullptr;
    HRESULT load(VARIANT* src, const ParamInfo& info) { return Value<V>::bind(src, info.vt, cell, pointer); }
    P get() { return pointer; }
};
// The [out, retval] result: whatever the member leaves is freed unless it
// is handed to the caller.
template <class P>
struct RetArg {
    using V = std::remove_pointer_t<P>;
    Cell cell;
    V value{};
    P get() { return &value; }
    void finish(VARIANT* result, const ParamInfo& info) {
        Value<V>::put(cell.value, value, info.vt);
        if (result) {
            *result = cell.value;
            cell.value.vt = VT_EMPTY;
        }
    }
};

template <class P, bool Last, bool Retval>
using ArgFor = std::conditional_t<ByReference<P>, std::conditional_t<Last && Retval, RetArg<P>, RefArg<P>>, InArg<P>>;

template <class T>
struct is_ret_arg : std::false_type {};
template <class P>
struct is_ret_arg<RetArg<P>> : std::true_type {};

template <bool Retval, class C, class... Ps, std::size_t... Is>
HRESULT call_member(const Member& member, void* object, DISPPARAMS& params, VARIANT* result, UINT* arg_error,
                    bool& member_failed, std::index_sequence<Is...>) {
    constexpr std::size_t count = sizeof...(Ps);
    std::tuple<ArgFor<Ps, Is + 1 == count, Retval>...> args;
    const auto info = member.params();
    HRESULT loaded = S_OK;
    [[maybe_unused]] auto load = [&]<std::size_t I>() {
        auto& arg = std::get<I>(args);
        if constexpr (is_ret_arg<std::remove_reference_t<decltype(arg)>>::value) {
            return true;
        } else {
            const UINT position = params.cArgs - 1 - static_cast<UINT>(I);
            // Refused here for every type, so that no load or bind follows the pointer.
            loaded = is_null_reference(params.rgvarg[position]) ? DISP_E_TYPEMISMATCH
                                                                : arg.load(&params.rgvarg[position], info[I]);
            if (SUCCEEDED(loaded)) return true;
            if (arg_error) *arg_error = position;
            return false;
        }
    };
    if (!(load.template operator()<Is>() && ...)) return loaded;

    using Fn = HRESULT (C::*)(Ps...);
    const HRESULT called = (static_cast<C*>(object)->*member.function<Fn>())(std::get<Is>(args).get()...);
    member_failed = FAILED(called);
    if constexpr (Retval && count > 0) {
        auto& last = std::get<count - 1>(args);
        if constexpr (is_ret_arg<std::remove_reference_t<decltype(last)>>::value)
            last.finish(member_failed ? nullptr : result, info[count - 1]);
    }
    return member_failed ? called : S_OK;
}

template <bool Retval, class C, class... Ps>
HRESULT invoke_member(const Member& member, void* object, DISPPARAMS& params, VARIANT* result, UINT* arg_error,
                      bool& member_failed) {
    return call_member<Retval, C, Ps...>(member, object, params, result, arg_error, member_failed,
                                         std::index_sequence_for<Ps...>{});
}

// The vtable slot of a virtual member function, read from its pointer
// (the Itanium C++ ABI keeps 1 + the byte offset in the vtable).
template <class Fn>
int vtable_slot(Fn fn) {
    std::uintptr_t words[2];
    static_assert(sizeof fn == sizeof words);
    std::memcpy(words, &fn, sizeof words);
    return (words[0] & 1u) ? static_cast<int>((words[0] - 1) / sizeof(void*)) : -1;
}

// Pointers: how a method's pointer parameters pass: retval (the trailing
// one is the result, the others [in, out]), in_ref or out (all of them so,
// and no result). Result: with in_ref or out, the trailing pointer is the
// result all the same.
template <MemberKind Kind, ParamFlow Pointers = ParamFlow::retval, bool Result = false, class C, class... Ps>
Member make_member(DISPID id, std::string_view name, HRESULT (C::*fn)(Ps...), std::initializer_list<VARTYPE> named) {
    if constexpr (Pointers != ParamFlow::retval) {
        static_assert(Kind == MemberKind::method && (Pointers == ParamFlow::in_ref || Pointers == ParamFlow::out));
        return Member(id, name, Kind, describe_params<Ps...>(Result, named, Pointers), &invoke_member<Result, C, Ps...>,
                      &fn, sizeof fn, vtable_slot(fn), &proxy_entry_for<Ps...>);
    }
    constexpr bool retval = Kind == MemberKind::method || Kind == MemberKind::get;
    static_assert(((Transported<Ps> || ByReference<Ps>) && ...), "a parameter type that Automation does not carry");
    if constexpr (Kind == MemberKind::get) {
        static_assert(sizeof...(Ps) > 0 && ByReference<std::tuple_element_t<sizeof...(Ps) - 1, std::tuple<Ps...>>>,
                      "a property get returns its value through a trailing pointer");
    }
    if constexpr (Kind == MemberKind::put || Kind == MemberKind::putref) {
        static_assert(sizeof...(Ps) > 0 && !(ByReference<Ps> || ...), "a property put takes values");
    }
    return Member(id, name, Kind, describe_params<Ps...>(retval, named), &invoke_member<retval, C, Ps...>, &fn,
                  sizeof fn, vtable_slot(fn), &proxy_entry_for<Ps...>);
}

}  // namespace detail

template <class C, class... Ps>
Member method(DISPID id, std::string_view name, HRESULT (C::*fn)(Ps...), std::initializer_list<VARTYPE> vts = {}) {
    return detail::make_member<MemberKind::method>(id, name, fn, vts);
}
// A method without a result, whose pointer parameters are [in] values
// passed by reference (SAFEARRAY(T)* in a type library): the trailing one
// is an argument, and nothing comes back through any of them.
template <class C, class... Ps>
Member method_by_reference(DISPID id, std::string_view name, HRESULT (C::*fn)(Ps...),
                           std::initializer_list<VARTYPE> vts = {}) {
    return detail::make_member<MemberKind::method, ParamFlow::in_ref>(id, name, fn, vts);
}
// A method without a result whose pointer parameters are plain [out]
// values: the callee writes each, the trailing one too.
template <class C, class... Ps>
Member method_with_outs(DISPID id, std::string_view name, HRESULT (C::*fn)(Ps...),
                        std::initializer_list<VARTYPE> vts = {}) {
    return detail::make_member<MemberKind::method, ParamFlow::out>(id, name, fn, vts);
}
// A method whose pointer parameters are plain [out] values but the
// trailing one, which is the [out, retval] result.
template <class C, class... Ps>
Member method_with_outs_and_result(DISPID id, std::string_view name, HRESULT (C::*fn)(Ps...),
                                   std::initializer_list<VARTYPE> vts = {}) {
    return detail::make_member<MemberKind::method, ParamFlow::out, true>(id, name, fn, vts);
}
template <class C, class... Ps>
Member prop_get(DISPID id, std::string_view name, HRESULT (C::*fn)(Ps...), std::initializer_list<VARTYPE> vts = {}) {
    return detail::make_member<MemberKind::get>(id, name, fn, vts);
}
template <class C, class... Ps>
Member prop_put(DISPID id, std::string_view name, HRESULT (C::*fn)(Ps...), std::initializer_list<VARTYPE> vts = {}) {
    return detail::make_member<MemberKind::put>(id, name, fn, vts);
}
template <class C, class... Ps>
Member prop_putref(DISPID id, std::string_view name, HRESULT (C::*fn)(Ps...), std::initializer_list<VARTYPE> vts = {}) {
    return detail::make_member<MemberKind::putref>(id, name, fn, vts);
}
// An event of a dispinterface: a method with these parameters that the
// source calls on its sinks.
template <class... Ps>
Member event(DISPID id, std::string_view name, std::initializer_list<VARTYPE> vts = {}) {
    static_assert(((detail::Transported<Ps> || detail::ByReference<Ps>) && ...),
                  "a parameter type that Automation does not carry");
    return Member(id, name, MemberKind::method, detail::describe_params<Ps...>(false, vts), nullptr, nullptr, 0, -1);
}

// ---- firing events --------------------------------------------------------

namespace detail {

// One event argument as a VARIANT the caller owns for the call: values are
// lent (a BSTR, VARIANT or interface is not copied); text that is not a
// BSTR is copied into one; a pointer to a value passes by reference; C++
// `bool` passes as VT_BOOL.
struct EventArg {
    VARIANT value;
    bool owned = false;
    EventArg() noexcept { VariantInit(&value); }
    ~EventArg() {
        if (owned) VariantClear(&value);
    }
    EventArg(const EventArg&) = delete;
    EventArg& operator=(const EventArg&) = delete;

    void set(bool flag) {
        value.vt = VT_BOOL;
        value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    }
    void set(LPCOLESTR text) { set_text(text ? std::u16string_view(text) : std::u16string_view()); }
    void set(std::u16string_view text) { set_text(text); }
    void set(const VARIANT& lent) { value = lent; }
    void set(VARIANT* reference) {
        value.vt = VT_BYREF | VT_VARIANT;
        value.pvarVal = reference;
    }
    template <class V>
        requires(Scalar<V> || Enum<V> || InterfacePointer<V> || std::is_same_v<V, SAFEARRAY*>)
    void set(V lent) {
        Value<V>::put(value, lent, Value<V>::vt);
    }
    template <class V>
        requires(Scalar<V>)
    void set(V* reference) {
        value.vt = static_cast<VARTYPE>(VT_BYREF | Value<V>::vt);
        value.byref = reference;
    }

private:
    void set_text(std::u16string_view text) {
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        owned = true;
    }
};

template <std::size_t N>
struct EventArgs {
    std::array<EventArg, N> args;
    std::array<VARIANT, N> reversed;
    DISPPARAMS params{};

    template <class... Args>
    explicit EventArgs(Args&&... values) {
        std::size_t index = 0;
        (args[index++].set(std::forward<Args>(values)), ...);
        for (std::size_t i = 0; i < N; ++i) reversed[N - 1 - i] = args[i].value;
        params.rgvarg = N ? reversed.data() : nullptr;
        params.cArgs = static_cast<UINT>(N);
    }
};

}  // namespace detail

// Calls method `id` of a dispinterface sink with C++ values as arguments.
template <class... Args>
HRESULT fire(IDispatch* sink, DISPID id, Args&&... args) {
    if (!sink) return E_POINTER;
    detail::EventArgs<sizeof...(Args)> event_args(std::forward<Args>(args)...);
    return sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &event_args.params, nullptr, nullptr,
                        nullptr);
}

// ---- type information of interfaces ---------------------------------------

namespace detail {

template <class I>
TypeDescription describe_interface();

}  // namespace detail

// The type information of interface I, built from its table once; no
// reference added.
template <class I>
ITypeInfo* interface_type_info() {
    if constexpr (std::is_same_v<I, IUnknown>) {
        return unknown_type_info();
    } else if constexpr (std::is_same_v<I, IDispatch>) {
        return dispatch_type_info();
    } else {
        static const TypeViews views(detail::describe_interface<I>());
        static const CComPtr<ITypeInfo> info = [] {
            CComPtr<ITypeInfo> made;
            CreateTypeInfo(views.description(), &made);
            return made;
        }();
        return info;
    }
}

namespace detail {
// The interface I derives from, as its type information names it.
template <class I>
struct base_interface {
    using type = std::conditional_t<std::is_base_of_v<IDispatch, I>, IDispatch, IUnknown>;
};
template <names_base I>
struct base_interface<I> {
    using type = typename I::base;
};

template <class I>
TypeDescription describe_interface() {
    using Base = typename base_interface<I>::type;
    TypeDescription d;
    d.guid = I::iid;
    if constexpr (interface_family<I>) {
        d.name = std::string(std::string_view(I::interface_name));
    } else {
        d.name = std::string(type_name<I>());
    }
    if constexpr (is_dual<I>) {
        d.kind = TKIND_DISPATCH;
        d.flags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION;
    } else if constexpr (std::is_base_of_v<IDispatch, I>) {
        d.kind = TKIND_DISPATCH;
        d.flags = TYPEFLAG_FDISPATCHABLE;
    } else {
        d.kind = TKIND_INTERFACE;
        d.flags = 0;
    }
    d.table = &dispatch_table<I>();
    d.impl_types = {{&interface_type_info<Base>, 0}};
    return d;
}
}  // namespace detail

// ---- IDispatch for ComObject ------------------------------------------------

namespace detail {
// Visits dual interface I and then the dual interfaces it names as bases.
template <class I, class Visit>
bool visit_dual_chain(Visit& visit) {
    if (visit.template operator()<I>()) return true;
    if constexpr (names_base<I>) {
        if constexpr (is_dual<typename I::base>) return visit_dual_chain<typename I::base>(visit);
    }
    return false;
}
}  // namespace detail

// Serves IDispatch from the tables of the dual interfaces D0, Ds... in turn
// (each followed by the dual interfaces it names as `base`): a member one
// table does not have is looked for in the next.
template <class Base, class D0, class... Ds>
struct DispatchLayer<Base, interfaces<D0, Ds...>> : Base {
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_INVALIDARG;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return E_FAIL;
        ITypeInfo* found = interface_type_info<D0>();
        if (!found) return E_OUTOFMEMORY;
        found->AddRef();
        *info = found;
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        HRESULT found = DISP_E_UNKNOWNNAME;
        auto ask = [&]<class I>() {
            found = dispatch_table<I>().GetIDsOfNames(names, count, ids);
            return found != DISP_E_UNKNOWNNAME || count == 0 || ids[0] != DISPID_UNKNOWN;
        };
        (detail::visit_dual_chain<D0>(ask) || ... || detail::visit_dual_chain<Ds>(ask));
        return found;
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* arg_error) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        HRESULT done = DISP_E_MEMBERNOTFOUND;
        auto call = [&]<class I>() {
            done = dispatch_table<I>().Invoke(static_cast<I*>(this), id, flags, params, result, exception, arg_error);
            return done != DISP_E_MEMBERNOTFOUND;
        };
        (detail::visit_dual_chain<D0>(call) || ... || detail::visit_dual_chain<Ds>(call));
        return done;
    }

protected:
    ~DispatchLayer() = default;
};

// A sink of a dispinterface implements Invoke itself; the rest of IDispatch
// answers that it has no type information or names.
template <class Base>
    requires std::is_base_of_v<DispInterface, Base>
struct DispatchLayer<Base, interfaces<>> : Base {
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        return E_FAIL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

protected:
    ~DispatchLayer() = default;
};

}  // namespace quor::com
