#pragma once
// The vtable entries of proxies. A proxy (marshal.h) is an object whose
// vtable is built at run time from an interface's table: each member's slot
// holds a function of the member's own C++ signature that hands its
// arguments, by address, to one call function that sends them to the
// object's process. The entries are made here from the parameter types
// that a table entry is declared with (dispatch.h), one per slot number,
// because an entry learns its slot from nothing but which entry it is.
//
// An entry is called as the member function it stands for; under the
// Itanium C++ ABI that is a function taking `this` first, which is what the
// entries are.
#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace quor::com::detail {

// The highest slot a proxy serves, plus one; an interface with more slots
// is not marshalled.
inline constexpr int kMaxProxySlots = 64;

using ProxyEntry = void (*)();
using ProxyEntryFor = ProxyEntry (*)(int slot);

// Sends the call of `slot` on the proxy `self`; `arguments` holds the
// address of each argument as the caller passed it (so, for one passed by
// reference, the address of the caller's pointer), to be read as the
// interface's table describes it. Defined by the proxy layer.
HRESULT proxy_call(void* self, int slot, void* const* arguments, UINT count);

// Entries are made per carrier signature, not per declared one, so that a
// module makes few of them: every pointer but a plain text is passed as
// `void*` and an enumeration as LONG, which the ABI passes alike.
template <class P>
using Carrier = std::conditional_t<std::is_pointer_v<P> && !std::is_same_v<P, LPCOLESTR>, void*,
                                   std::conditional_t<std::is_enum_v<P>, LONG, P>>;

template <class C>
struct ProxyArgument {
    C value;
    explicit ProxyArgument(C given) : value(given) {}
    void* address() { return &value; }
};
// A text that is not a BSTR travels as a BSTR copy of it.
template <>
struct ProxyArgument<LPCOLESTR> {
    BSTR copy;
    explicit ProxyArgument(LPCOLESTR text) : copy(text ? SysAllocString(text) : nullptr) {}
    ~ProxyArgument() { SysFreeString(copy); }
    ProxyArgument(const ProxyArgument&) = delete;
    ProxyArgument& operator=(const ProxyArgument&) = delete;
    void* address() { return &copy; }
};

// The part of an entry that does not depend on the slot, made once per
// carrier signature and kept out of line so that each entry stays a jump.
template <class... Cs>
[[gnu::noinline]] HRESULT proxy_forward(void* self, int slot, Cs... args) {
    if constexpr (sizeof...(Cs) == 0) {
        return proxy_call(self, slot, nullptr, 0);
    } else {
        std::tuple<ProxyArgument<Cs>...> held(args...);
        return std::apply(
            [self, slot](auto&... held_args) {
                void* const addresses[] = {held_args.address()...};
                return proxy_call(self, slot, addresses, sizeof...(Cs));
            },
            held);
    }
}

template <int Slot, class... Cs>
HRESULT proxy_thunk(void* self, Cs... args) {
    return proxy_forward<Cs...>(self, Slot, args...);
}

template <class... Cs, std::size_t... Slots>
std::array<ProxyEntry, sizeof...(Slots)> make_proxy_entries(std::index_sequence<Slots...>) {
    return {reinterpret_cast<ProxyEntry>(&proxy_thunk<static_cast<int>(Slots), Cs...>)...};
}

template <class... Cs>
ProxyEntry carrier_entry_for(int slot) {
    static const auto entries = make_proxy_entries<Cs...>(std::make_index_sequence<kMaxProxySlots>{});
    return slot >= 0 && slot < kMaxProxySlots ? entries[static_cast<std::size_t>(slot)] : nullptr;
}

// The entry for `slot` of a member with parameters Ps..., or null.
template <class... Ps>
ProxyEntry proxy_entry_for(int slot) {
    static_assert(((!std::is_enum_v<Ps> || sizeof(Ps) == sizeof(LONG)) && ...), "an enumeration travels as a LONG");
    return carrier_entry_for<Carrier<Ps>...>(slot);
}

}  // namespace quor::com::detail
