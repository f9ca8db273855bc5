#pragma once
// A layer's COM interface, written once as the list of its methods in slot
// order:
//
//     #define IRegeneratorSectionOhStatisticRx_METHODS(X) X(Byte, 0x19, GetOhByte, ERegeneratorSectionOhByte)
//     QUOR_LAYER_INTERFACE(IRegeneratorSectionOhStatisticRx, IBaseObject, "{5DC57DE2-...}"_guid,
//                          IRegeneratorSectionOhStatisticRxEvents, "{E6451172-...}"_guid,
//                          "Manages the received overhead of the Regenerator Section Layer.")
//
// makes the abstract interface with its IID and base, its dispatch table
// (which also gives its type information and its marshalling), its own
// event interface (without methods) and the help of its class in the type
// library. A COM class over it (layer_com.h) gets every method of a kind
// the kit knows from QUOR_LAYER_METHODS(I) and writes the custom ones.
//
// A row's DISPID may carry what the type library says of the member, its
// help string and its parameters' names (one literal, comma-separated, in
// order), so that the row states them once:
//     X(Get, (0x33, "The framing of the signal.", "pVal"), Framing, EDs1Framing, "Framing")
// A bare DISPID leaves both empty.
//
// Row kinds, each X(kind, DISPID, name, ...):
//   Get(id, P, Out, "Member")            get_P(Out*): the member's value
//   Put(id, P, In, "Member")             put_P(In): enumerations by their low
//                                        byte; validated, stored and sent
//   FirstGet, FirstPut (same arguments)  on the record of timeslot 1 alone;
//                                        S_FALSE on any other
//   MaskedGet(id, P, Out, "Member", m, s)  get_P(Out*): (the member's value >> s) AND m
//   FirstMaskedGet (same arguments)      the same on timeslot 1's record alone
//   Available(id, M, List, "Member")     M(List::interface_type**): the
//                                        member's valid set
//   Byte(id, M, Key)                     M(Key, LONG*): the overhead byte of
//                                        the key's low byte
//   SetByte(id, M, Key)                  M(Key, LONG): the value's low byte
//                                        into that byte, sent
//   Trace(id, M, Key)                    M(Key, BSTR*): the trace of the
//                                        format of the key's low byte
//   Item(id, M, Key, ItemClass[, keys])  M(Key, I**): a snapshot of the alarm,
//                                        error or counter of the key; `keys`
//                                        (a LayerItemKeys) says
//                                        which bits count and the answer for
//                                        none, by default the low byte and
//                                        "Invalid value"
//   ErrorCount(id, P, key)               get_P(VARIANT*): the count of the error
//                                        (or counter) keyed `key`, as VT_CY
//                                        holding the count unscaled
//   ErrorSeconds(id, P, key)             get_P(LONG*): its errored seconds,
//                                        the 32 bits as they are
//   Forward(id, M, Op, parameter types...)  M(...): the record's operation
//                                        `Op`, each argument as its parameter
//                                        type (an enumeration by its low byte)
//   ForwardPut(id, P, In, Op)            put_P(In): the same with one argument
//   FirstForward, FirstForwardPut (same arguments)  on timeslot 1's record
//                                        alone; S_FALSE on any other
//   RetracedPut(id, P, In, "Member")     put_P(In) of a receiver's expected
//                                        trace format, then that format's
//                                        trace set again (layer_expected_trace_com.h)
//   Method(id, M, parameter types...)    a custom method the class writes
//   CustomGet(id, P, Out), CustomPut(id, P, In)  a custom property
//
// Named row kinds, for a record whose members are its own fields rather
// than rows of a table (found by their identifier, checked to hold the
// value type the client's type gives: bool for VARIANT_BOOL, text for
// BSTR, a byte for an enumeration); the class is a LayerNamedRows
// (layer_named_rows.h):
//   NamedGet(id, P, Out, "Member")        get_P(Out*): the member's value
//   NamedPut(id, P, In, "Member")         put_P(In): enumerations by their
//                                         low byte; validated, stored, sent
//   NamedAvailable(id, M, List, "Member") M(List::interface_type**): the
//                                         member's valid set
//
// Two more shapes of interface. A base interface: a list of methods shared
// by several layers, with no events and no class of its own:
//
//     QUOR_LAYER_BASE_INTERFACE(IBasePathOhStatisticRx, IBaseObject, "{D30D3E0C-...}"_guid, "...")
//
// A layer's interface over a base one, adding no method:
//
//     QUOR_LAYER_DERIVED_INTERFACE(ITu3OhStatisticRx, IBasePathOhStatisticRx, "{...}"_guid,
//                                  ITu3OhStatisticRxEvents, "{...}"_guid, "...")
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// The event interface of a layer class: no methods of its own.
struct LayerEvents : quor::com::DispInterface {
    static quor::com::DispatchTable family_table() { return {}; }

protected:
    ~LayerEvents() = default;
};

// A description attribute of the class whose default interface is `I`:
// beside IBaseObjectEvents it offers a connection point for its own events
// interface. That interface declares no events, so the point accepts
// connections and carries nothing; without the attribute a client asking
// for it gets CONNECT_E_NOCONNECTION.
//
//     QUOR_LAYER_OWN_EVENTS_POINT(IExternalTimingStatisticRx)
template <class I>
inline constexpr bool kLayerOwnEventsPoint = false;
#define QUOR_LAYER_OWN_EVENTS_POINT(I) \
    template <>                        \
    inline constexpr bool kLayerOwnEventsPoint<I> = true;

// How an Item row reads the client's key, and what it answers for a key
// no member has: `mask` keeps the bits that name the member (0: the one
// member keyed 0, whatever the key); `code` is the refusal, `text` its
// description (none: the code's own).
struct LayerItemKeys {
    std::uint32_t mask;
    HRESULT code;
    const char* text = nullptr;
};
// The kit's rule: the enumeration's low byte, the invalid argument
// (0xC0040405) "Invalid value" for none.
inline constexpr LayerItemKeys kLayerItemLowByte{0xFF, static_cast<HRESULT>(0xC0040405), "Invalid value"};

enum class LayerInvoke : unsigned char { Method, Get, Put };
// One row's DISPID, name and way of invoking, as the list gives them.
struct LayerDispid {
    DISPID id;
    const char* name;
    LayerInvoke invoke;
};

// A DISPID names one member: a get and a put of one property share it,
// nothing else does.
constexpr bool CheckLayerDispids(std::span<const LayerDispid> rows) {
    for (std::size_t row = 0; row < rows.size(); ++row)
        for (std::size_t other = 0; other < row; ++other) {
            if (rows[row].id != rows[other].id) continue;
            if (rows[row].invoke == rows[other].invoke || rows[row].invoke == LayerInvoke::Method ||
                rows[other].invoke == LayerInvoke::Method || std::string_view(rows[row].name) != rows[other].name)
                return false;
        }
    return true;
}

// A property read and written as the record's member of the same name,
// both rows with one DISPID and help:
//     QUOR_LAYER_PROPERTY(X, (0x38, "The clock mode."), ClockMode, EExternalTimingClockMode)
#define QUOR_LAYER_PROPERTY(X, id, name, T) X(Get, id, name, T, #name) X(Put, id, name, T, #name)

// ---- the abstract interface's slots ----
#define QUOR_LAYER_SLOT(kind, id, name, ...) QUOR_LAYER_SLOT_##kind(name, __VA_ARGS__)
#define QUOR_LAYER_SLOT_Get(name, T, ...) virtual HRESULT get_##name(T*) = 0;
#define QUOR_LAYER_SLOT_FirstGet(name, T, ...) QUOR_LAYER_SLOT_Get(name, T)
#define QUOR_LAYER_SLOT_MaskedGet(name, T, ...) QUOR_LAYER_SLOT_Get(name, T)
#define QUOR_LAYER_SLOT_FirstMaskedGet(name, T, ...) QUOR_LAYER_SLOT_Get(name, T)
#define QUOR_LAYER_SLOT_CustomGet(name, T) QUOR_LAYER_SLOT_Get(name, T)
#define QUOR_LAYER_SLOT_ErrorCount(name, ...) QUOR_LAYER_SLOT_Get(name, VARIANT)
#define QUOR_LAYER_SLOT_ErrorSeconds(name, ...) QUOR_LAYER_SLOT_Get(name, LONG)
#define QUOR_LAYER_SLOT_Put(name, T, ...) virtual HRESULT put_##name(T) = 0;
#define QUOR_LAYER_SLOT_FirstPut(name, T, ...) QUOR_LAYER_SLOT_Put(name, T)
#define QUOR_LAYER_SLOT_CustomPut(name, T) QUOR_LAYER_SLOT_Put(name, T)
#define QUOR_LAYER_SLOT_Available(name, List, ...) virtual HRESULT name(List::interface_type**) = 0;
#define QUOR_LAYER_SLOT_Byte(name, Key) virtual HRESULT name(Key, LONG*) = 0;
#define QUOR_LAYER_SLOT_SetByte(name, Key) virtual HRESULT name(Key, LONG) = 0;
#define QUOR_LAYER_SLOT_Trace(name, Key) virtual HRESULT name(Key, BSTR*) = 0;
#define QUOR_LAYER_SLOT_Item(name, Key, Item, ...) virtual HRESULT name(Key, Item::interface_type**) = 0;
#define QUOR_LAYER_SLOT_Method(name, ...) virtual HRESULT name(__VA_ARGS__) = 0;
#define QUOR_LAYER_SLOT_Forward(name, op, ...) QUOR_LAYER_SLOT_Method(name, __VA_ARGS__)
#define QUOR_LAYER_SLOT_FirstForward(name, op, ...) QUOR_LAYER_SLOT_Method(name, __VA_ARGS__)
#define QUOR_LAYER_SLOT_ForwardPut(name, T, op) QUOR_LAYER_SLOT_Put(name, T)
#define QUOR_LAYER_SLOT_RetracedPut(name, T, ...) QUOR_LAYER_SLOT_Put(name, T)
#define QUOR_LAYER_SLOT_FirstForwardPut(name, T, op) QUOR_LAYER_SLOT_Put(name, T)
#define QUOR_LAYER_SLOT_NamedGet(name, T, ...) QUOR_LAYER_SLOT_Get(name, T)
#define QUOR_LAYER_SLOT_NamedPut(name, T, ...) QUOR_LAYER_SLOT_Put(name, T)
#define QUOR_LAYER_SLOT_NamedAvailable(name, List, ...) QUOR_LAYER_SLOT_Available(name, List)

// ---- a row's DISPID, bare or with its help: (id, "help"[, "names"]) ----
#define QUOR_LAYER_CAT(a, b) QUOR_LAYER_CAT_(a, b)
#define QUOR_LAYER_CAT_(a, b) a##b
#define QUOR_LAYER_SECOND(...) QUOR_LAYER_SECOND_(__VA_ARGS__, )
#define QUOR_LAYER_SECOND_(first, second, ...) second
#define QUOR_LAYER_DOC_PROBE(...) ~, 1
// 1 when the DISPID comes with its help, else 0.
#define QUOR_LAYER_HAS_DOC(id) QUOR_LAYER_SECOND(QUOR_LAYER_DOC_PROBE id, 0)
#define QUOR_LAYER_HEAD(first, ...) first
#define QUOR_LAYER_TAIL(first, ...) __VA_ARGS__
#define QUOR_LAYER_ID(id) QUOR_LAYER_CAT(QUOR_LAYER_ID_, QUOR_LAYER_HAS_DOC(id))(id)
#define QUOR_LAYER_ID_0(id) id
#define QUOR_LAYER_ID_1(id) QUOR_LAYER_HEAD id
// A shared row's help, kept where the interface's own description gives
// it and left out where it gives none: a list of rows takes one of these
// as its `Help` and writes each help as Help("...").
#define QUOR_LAYER_HELP_GIVEN(...) __VA_ARGS__
#define QUOR_LAYER_HELP_NONE(...)
// The member's help, chained onto its dispatch row.
#define QUOR_LAYER_HELP(id) QUOR_LAYER_CAT(QUOR_LAYER_HELP_, QUOR_LAYER_HAS_DOC(id))(id)
#define QUOR_LAYER_HELP_0(id)
#define QUOR_LAYER_HELP_1(id) .help("" QUOR_LAYER_TAIL id)

// ---- its dispatch table ----
// A VARIANT_BOOL is a SHORT to C++, so only the row's spelling of a type
// tells a boolean from a 16-bit integer: each type a row gives becomes the
// VARTYPE of its parameter (VT_BOOL for VARIANT_BOOL, by value or pointer;
// VT_EMPTY, the deduced type, for any other). The kinds whose row types
// only a key or a list (Available, Byte, SetByte, Trace, Item) and the
// error counts keep the deduced types.
constexpr VARTYPE LayerVartype(std::string_view spelled) {
    constexpr std::string_view boolean = "VARIANT_BOOL";
    if (!spelled.starts_with(boolean)) return VT_EMPTY;
    spelled.remove_prefix(boolean.size());
    return spelled.find_first_not_of(" *") == std::string_view::npos ? VT_BOOL : VT_EMPTY;
}
#define QUOR_LAYER_VT(T) LayerVartype(#T),
// How many arguments, up to six.
#define QUOR_LAYER_COUNT(...) QUOR_LAYER_NTH(__VA_ARGS__ __VA_OPT__(, ) 6, 5, 4, 3, 2, 1, 0)
#define QUOR_LAYER_NTH(_1, _2, _3, _4, _5, _6, n, ...) n
// The VARTYPEs of a method's listed types, up to six (QUOR_LAYER_EACH
// cannot serve here: the tables are themselves made through it).
#define QUOR_LAYER_VTS(...) QUOR_LAYER_CAT(QUOR_LAYER_VTS_, QUOR_LAYER_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define QUOR_LAYER_VTS_0()
#define QUOR_LAYER_VTS_1(T) QUOR_LAYER_VT(T)
#define QUOR_LAYER_VTS_2(T, ...) QUOR_LAYER_VT(T) QUOR_LAYER_VTS_1(__VA_ARGS__)
#define QUOR_LAYER_VTS_3(T, ...) QUOR_LAYER_VT(T) QUOR_LAYER_VTS_2(__VA_ARGS__)
#define QUOR_LAYER_VTS_4(T, ...) QUOR_LAYER_VT(T) QUOR_LAYER_VTS_3(__VA_ARGS__)
#define QUOR_LAYER_VTS_5(T, ...) QUOR_LAYER_VT(T) QUOR_LAYER_VTS_4(__VA_ARGS__)
#define QUOR_LAYER_VTS_6(T, ...) QUOR_LAYER_VT(T) QUOR_LAYER_VTS_5(__VA_ARGS__)
#define QUOR_LAYER_ENTRY(kind, id, name, ...) \
    QUOR_LAYER_ENTRY_##kind(QUOR_LAYER_ID(id), name, __VA_ARGS__) QUOR_LAYER_HELP(id),
#define QUOR_LAYER_ENTRY_GET(id, name, T, ...) quor::com::prop_get(id, #name, &I::get_##name, {QUOR_LAYER_VT(T)})
#define QUOR_LAYER_ENTRY_PUT(id, name, T, ...) quor::com::prop_put(id, #name, &I::put_##name, {QUOR_LAYER_VT(T)})
#define QUOR_LAYER_ENTRY_DEDUCED_GET(id, name, ...) quor::com::prop_get(id, #name, &I::get_##name)
#define QUOR_LAYER_ENTRY_METHOD(id, name, ...) quor::com::method(id, #name, &I::name)
#define QUOR_LAYER_ENTRY_TYPED_METHOD(id, name, ...) \
    quor::com::method(id, #name, &I::name, {QUOR_LAYER_VTS(__VA_ARGS__)})
#define QUOR_LAYER_ENTRY_FORWARD(id, name, op, ...) QUOR_LAYER_ENTRY_TYPED_METHOD(id, name, __VA_ARGS__)
#define QUOR_LAYER_ENTRY_Get QUOR_LAYER_ENTRY_GET
#define QUOR_LAYER_ENTRY_FirstGet QUOR_LAYER_ENTRY_GET
#define QUOR_LAYER_ENTRY_MaskedGet QUOR_LAYER_ENTRY_GET
#define QUOR_LAYER_ENTRY_FirstMaskedGet QUOR_LAYER_ENTRY_GET
#define QUOR_LAYER_ENTRY_CustomGet QUOR_LAYER_ENTRY_GET
#define QUOR_LAYER_ENTRY_ErrorCount QUOR_LAYER_ENTRY_DEDUCED_GET
#define QUOR_LAYER_ENTRY_ErrorSeconds QUOR_LAYER_ENTRY_DEDUCED_GET
#define QUOR_LAYER_ENTRY_Put QUOR_LAYER_ENTRY_PUT
#define QUOR_LAYER_ENTRY_FirstPut QUOR_LAYER_ENTRY_PUT
#define QUOR_LAYER_ENTRY_CustomPut QUOR_LAYER_ENTRY_PUT
#define QUOR_LAYER_ENTRY_Available QUOR_LAYER_ENTRY_METHOD
#define QUOR_LAYER_ENTRY_Byte QUOR_LAYER_ENTRY_METHOD
#define QUOR_LAYER_ENTRY_SetByte QUOR_LAYER_ENTRY_METHOD
#define QUOR_LAYER_ENTRY_Trace QUOR_LAYER_ENTRY_METHOD
#define QUOR_LAYER_ENTRY_Item QUOR_LAYER_ENTRY_METHOD
#define QUOR_LAYER_ENTRY_Method QUOR_LAYER_ENTRY_TYPED_METHOD
#define QUOR_LAYER_ENTRY_Forward QUOR_LAYER_ENTRY_FORWARD
#define QUOR_LAYER_ENTRY_FirstForward QUOR_LAYER_ENTRY_FORWARD
#define QUOR_LAYER_ENTRY_ForwardPut QUOR_LAYER_ENTRY_PUT
#define QUOR_LAYER_ENTRY_RetracedPut QUOR_LAYER_ENTRY_PUT
#define QUOR_LAYER_ENTRY_FirstForwardPut QUOR_LAYER_ENTRY_PUT
#define QUOR_LAYER_ENTRY_NamedGet QUOR_LAYER_ENTRY_GET
#define QUOR_LAYER_ENTRY_NamedPut QUOR_LAYER_ENTRY_PUT
#define QUOR_LAYER_ENTRY_NamedAvailable QUOR_LAYER_ENTRY_METHOD

// ---- the DISPIDs alone, for the checks ----
#define QUOR_LAYER_DISPID(kind, id, name, ...) {QUOR_LAYER_ID(id), #name, QUOR_LAYER_INVOKE_##kind},
#define QUOR_LAYER_INVOKE_Get LayerInvoke::Get
#define QUOR_LAYER_INVOKE_FirstGet LayerInvoke::Get
#define QUOR_LAYER_INVOKE_MaskedGet LayerInvoke::Get
#define QUOR_LAYER_INVOKE_FirstMaskedGet LayerInvoke::Get
#define QUOR_LAYER_INVOKE_CustomGet LayerInvoke::Get
#define QUOR_LAYER_INVOKE_ErrorCount LayerInvoke::Get
#define QUOR_LAYER_INVOKE_ErrorSeconds LayerInvoke::Get
#define QUOR_LAYER_INVOKE_Put LayerInvoke::Put
#define QUOR_LAYER_INVOKE_FirstPut LayerInvoke::Put
#define QUOR_LAYER_INVOKE_CustomPut LayerInvoke::Put
#define QUOR_LAYER_INVOKE_Available LayerInvoke::Method
#define QUOR_LAYER_INVOKE_Byte LayerInvoke::Method
#define QUOR_LAYER_INVOKE_SetByte LayerInvoke::Method
#define QUOR_LAYER_INVOKE_Trace LayerInvoke::Method
#define QUOR_LAYER_INVOKE_Item LayerInvoke::Method
#define QUOR_LAYER_INVOKE_Method LayerInvoke::Method
#define QUOR_LAYER_INVOKE_Forward LayerInvoke::Method
#define QUOR_LAYER_INVOKE_FirstForward LayerInvoke::Method
#define QUOR_LAYER_INVOKE_ForwardPut LayerInvoke::Put
#define QUOR_LAYER_INVOKE_RetracedPut LayerInvoke::Put
#define QUOR_LAYER_INVOKE_FirstForwardPut LayerInvoke::Put
#define QUOR_LAYER_INVOKE_NamedGet LayerInvoke::Get
#define QUOR_LAYER_INVOKE_NamedPut LayerInvoke::Put
#define QUOR_LAYER_INVOKE_NamedAvailable LayerInvoke::Method

// ---- the interface's shapes, from shared parts ----
#define QUOR_LAYER_EVENTS_INTERFACE(events, events_iid)            \
    struct events : LayerEvents {                                   \
        static constexpr IID iid = events_iid;                      \
        static constexpr std::string_view interface_name = #events; \
    };
#define QUOR_LAYER_IDENTITY(name, base_interface, iid_value, help) \
    static constexpr IID iid = iid_value;                          \
    static constexpr std::string_view interface_name = #name;      \
    static constexpr const char* help_string = help;               \
    using base = base_interface;
#define QUOR_LAYER_LISTED_METHODS(name)                 \
    name##_METHODS(QUOR_LAYER_SLOT)                     \
    static quor::com::DispatchTable family_table();     \
    static constexpr LayerDispid kDispids[] = {name##_METHODS(QUOR_LAYER_DISPID)};

// `M` applied to each of the arguments, up to 64:
//     QUOR_LAYER_EACH(QUOR_LAYER_TABLE, IRegeneratorSectionInjection, IMultiplexSectionInjection)
#define QUOR_LAYER_EACH(M, ...) __VA_OPT__(QUOR_LAYER_RESCAN(QUOR_LAYER_EACH_ONE(M, __VA_ARGS__)))
#define QUOR_LAYER_EACH_ONE(M, first, ...) M(first) __VA_OPT__(QUOR_LAYER_EACH_NEXT QUOR_LAYER_NO_ARGS(M, __VA_ARGS__))
#define QUOR_LAYER_EACH_NEXT() QUOR_LAYER_EACH_ONE
#define QUOR_LAYER_NO_ARGS ()
#define QUOR_LAYER_RESCAN(...) QUOR_LAYER_RESCAN3(QUOR_LAYER_RESCAN3(QUOR_LAYER_RESCAN3(QUOR_LAYER_RESCAN3(__VA_ARGS__))))
#define QUOR_LAYER_RESCAN3(...) QUOR_LAYER_RESCAN2(QUOR_LAYER_RESCAN2(QUOR_LAYER_RESCAN2(QUOR_LAYER_RESCAN2(__VA_ARGS__))))
#define QUOR_LAYER_RESCAN2(...) QUOR_LAYER_RESCAN1(QUOR_LAYER_RESCAN1(QUOR_LAYER_RESCAN1(QUOR_LAYER_RESCAN1(__VA_ARGS__))))
#define QUOR_LAYER_RESCAN1(...) __VA_ARGS__

// The dispatch table of the listed interface `name`, written in one source
// file of its folder: each table deduces the argument conversion of every
// member by templates, and compiling that in every file that includes the
// list was a large part of the build.
#define QUOR_LAYER_TABLE(name)                                \
    quor::com::DispatchTable name::family_table() {           \
        using I = name;                                       \
        return {name##_METHODS(QUOR_LAYER_ENTRY)};            \
    }

// The interface `name` over `base` from the list `name##_METHODS`, and
// its event interface `events`. The help is that of the interface in the
// type library.
#define QUOR_LAYER_INTERFACE(name, base_interface, iid_value, events, events_iid, help) \
    QUOR_LAYER_EVENTS_INTERFACE(events, events_iid)                                     \
    struct name : base_interface {                                                      \
        QUOR_LAYER_IDENTITY(name, base_interface, iid_value, help)                      \
        using events_type = events;                                                     \
        QUOR_LAYER_LISTED_METHODS(name)                                                 \
                                                                                        \
    protected:                                                                          \
        ~name() = default;                                                              \
    };                                                                                  \
    static_assert(CheckLayerDispids(name::kDispids), #name ": two rows share a DISPID");

// A base interface from its list: no events, no class.
#define QUOR_LAYER_BASE_INTERFACE(name, base_interface, iid_value, help)                 \
    struct name : base_interface {                                                       \
        QUOR_LAYER_IDENTITY(name, base_interface, iid_value, help)                       \
        QUOR_LAYER_LISTED_METHODS(name)                                                  \
                                                                                         \
    protected:                                                                           \
        ~name() = default;                                                               \
    };                                                                                   \
    static_assert(CheckLayerDispids(name::kDispids), #name ": two rows share a DISPID");

// A layer's interface over a base interface, with no method of its own.
#define QUOR_LAYER_DERIVED_INTERFACE(name, base_interface, iid_value, events, events_iid, help) \
    QUOR_LAYER_EVENTS_INTERFACE(events, events_iid)                                             \
    struct name : base_interface {                                                              \
        QUOR_LAYER_IDENTITY(name, base_interface, iid_value, help)                              \
        using events_type = events;                                                             \
        static quor::com::DispatchTable family_table() { return {}; }                           \
                                                                                                \
    protected:                                                                                  \
        ~name() = default;                                                                      \
    };

// The listed interfaces with their event interfaces, known to this
// process for marshalling:
//     inline const LayerMarshalledInterfaces<IRegeneratorSectionInjection, ...> kSectionInterfaces;
template <class... Is>
using LayerMarshalledInterfaces = quor::com::MarshalledInterfaces<Is..., typename Is::events_type...>;
