#pragma once
// Two more shapes of a layer interface (layer_interface.h) and the rows
// of members a record names rather than describes in a table.
//
// A base interface: a list of methods shared by several layers, with no
// events and no class of its own:
//
//     QUOR_LAYER_BASE_INTERFACE(IBasePathOhStatisticRx, IBaseObject, "{D30D3E0C-...}"_guid, "...")
//
// A layer's interface over a base one, adding no method:
//
//     QUOR_LAYER_DERIVED_INTERFACE(ITu3OhStatisticRx, IBasePathOhStatisticRx, "{...}"_guid,
//                                  ITu3OhStatisticRxEvents, "{...}"_guid, "...")
//
// Named row kinds, for a record whose members are its own fields (found by
// their identifier, checked to hold the value type the client's type
// gives: bool for VARIANT_BOOL, text for BSTR, a byte for an enumeration):
//   NamedGet(id, P, Out, "Member")        get_P(Out*): the member's value
//   NamedPut(id, P, In, "Member")         put_P(In): enumerations by their
//                                         low byte; validated, stored, sent
//   NamedAvailable(id, M, List, "Member") M(List::interface_type**): the
//                                         member's valid set
// The class provides ReadNamed, WriteNamed and AvailableNamed
// (layer_named_rows.h).
#include "instruments/transport/layers/common/layer_interface.h"

#define QUOR_LAYER_SLOT_NamedGet(name, T, ...) QUOR_LAYER_SLOT_Get(name, T)
#define QUOR_LAYER_SLOT_NamedPut(name, T, ...) QUOR_LAYER_SLOT_Put(name, T)
#define QUOR_LAYER_SLOT_NamedAvailable(name, List, ...) QUOR_LAYER_SLOT_Available(name, List)
#define QUOR_LAYER_ENTRY_NamedGet QUOR_LAYER_ENTRY_GET
#define QUOR_LAYER_ENTRY_NamedPut QUOR_LAYER_ENTRY_PUT
#define QUOR_LAYER_ENTRY_NamedAvailable QUOR_LAYER_ENTRY_METHOD
#define QUOR_LAYER_INVOKE_NamedGet LayerInvoke::Get
#define QUOR_LAYER_INVOKE_NamedPut LayerInvoke::Put
#define QUOR_LAYER_INVOKE_NamedAvailable LayerInvoke::Method

#define QUOR_LAYER_IMPL_NamedGet(name, T, member) \
    HRESULT get_##name(T* value) override { return this->ReadNamed(member, value); }
#define QUOR_LAYER_IMPL_NamedPut(name, T, member) \
    HRESULT put_##name(T value) override { return this->WriteNamed(member, value); }
#define QUOR_LAYER_IMPL_NamedAvailable(name, List, member) \
    HRESULT name(List::interface_type** list) override { return this->template AvailableNamed<List>(member, list); }

#define QUOR_LAYER_BASE_INTERFACE(name, base_interface, iid_value, help)                         \
    struct name : base_interface {                                                               \
        static constexpr IID iid = iid_value;                                                    \
        static constexpr std::string_view interface_name = #name;                                \
        static constexpr const char* help_string = help;                                         \
        using base = base_interface;                                                             \
        name##_METHODS(QUOR_LAYER_SLOT)                                                          \
        static quor::com::DispatchTable family_table() {                                         \
            using I = name;                                                                      \
            return {name##_METHODS(QUOR_LAYER_ENTRY)};                                           \
        }                                                                                        \
        static constexpr LayerDispid kDispids[] = {name##_METHODS(QUOR_LAYER_DISPID)};           \
                                                                                                 \
    protected:                                                                                   \
        ~name() = default;                                                                       \
    };                                                                                           \
    static_assert(CheckLayerDispids(name::kDispids), #name ": two rows share a DISPID");

#define QUOR_LAYER_DERIVED_INTERFACE(name, base_interface, iid_value, events, events_iid, help) \
    struct events : LayerEvents {                                                              \
        static constexpr IID iid = events_iid;                                                 \
        static constexpr std::string_view interface_name = #events;                            \
    };                                                                                         \
    struct name : base_interface {                                                             \
        static constexpr IID iid = iid_value;                                                  \
        static constexpr std::string_view interface_name = #name;                              \
        static constexpr const char* help_string = help;                                       \
        using base = base_interface;                                                           \
        using events_type = events;                                                            \
        static quor::com::DispatchTable family_table() { return {}; }                          \
                                                                                               \
    protected:                                                                                 \
        ~name() = default;                                                                     \
    };
