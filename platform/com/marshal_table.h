#pragma once
// Which interfaces this process can carry across processes, and how: each
// is described by its one table (dispatch.h) and its base, from which the
// proxy's vtable and the stub's calls are derived. An interface is made
// known once per process, beside its table or where a program starts:
//
//     inline const quor::com::MarshalledInterfaces<IKvServers, IKvServerEx> kMarshalled;
//
// (or quor::com::marshal_interface<IKvServers>() at run time). IUnknown and
// IDispatch are always known; a dispinterface (events) travels as IDispatch
// under its own IID, so that a sink in another process can be advised.
// IConnectionPointContainer, IConnectionPoint and IEnumVARIANT travel
// without tables (system_remoting.cpp).
//
// A table must describe every slot of its interface: an interface with a
// slot that no entry names is not carried (E_NOINTERFACE), since its proxy
// could not answer that slot.
#include <typeinfo>
#include <vector>

#include "platform/com/dispatch.h"

namespace quor::com {

struct MarshalledInterface {
    IID iid;
    const DispatchTable* table;       // the members the interface adds; null for none
    const MarshalledInterface* base;  // null for IUnknown itself
    bool dispatch;                    // derives from IDispatch
    const std::type_info* type;       // what a proxy's vtable names as its dynamic type
    ITypeInfo* (*type_info)() = nullptr;  // what a proxy's IDispatch answers; null for none
    // The type information of the table, for any interface with one (a
    // client's last resort where no library describes the interface).
    ITypeInfo* (*described)() = nullptr;

    // The first slot past IUnknown/IDispatch.
    int first_member_slot() const { return dispatch ? 7 : 3; }
};

// A proxy's vtable for one interface, and the member each slot calls (which
// the stub calls through the table that holds it). The vtable is laid out as
// the Itanium C++ ABI lays one out (offset to top and type information in
// front of the slots), so that checks of dynamic types accept a proxy.
struct ProxyLayout {
    const MarshalledInterface* interface;
    std::vector<void*> entries;  // by slot
    std::vector<void*> vtable;   // offset to top, type information, then the entries
    const void* const* vtable_pointer() const { return vtable.data() + 2; }
    std::vector<const Member*> members;       // by slot; null for the slots of IUnknown/IDispatch
    std::vector<const DispatchTable*> tables;  // by slot, the table of each member
};

namespace detail {
void announce_interface(const MarshalledInterface& description);
void withdraw_interface(const MarshalledInterface& description);
const MarshalledInterface* unknown_description();
const MarshalledInterface* dispatch_description();
}  // namespace detail

// The description of I, made known to the process on first use.
template <class I>
const MarshalledInterface& marshal_interface() {
    if constexpr (std::is_same_v<I, IUnknown>) {
        return *detail::unknown_description();
    } else if constexpr (std::is_same_v<I, IDispatch>) {
        return *detail::dispatch_description();
    } else if constexpr (std::is_base_of_v<DispInterface, I>) {
        // Events: an IDispatch under the dispinterface's own IID.
        static const MarshalledInterface description = [] {
            MarshalledInterface made{I::iid, nullptr, detail::dispatch_description(), true, &typeid(I)};
            detail::announce_interface(made);
            return made;
        }();
        return description;
    } else {
        static const MarshalledInterface description = [] {
            using Base = typename detail::base_interface<I>::type;
            MarshalledInterface made{I::iid, &dispatch_table<I>(), &marshal_interface<Base>(),
                                     std::is_base_of_v<IDispatch, I>, &typeid(I)};
            if constexpr (detail::is_dual<I>) made.type_info = &interface_type_info<I>;
            made.described = &interface_type_info<I>;
            detail::announce_interface(made);
            return made;
        }();
        return description;
    }
}

// Each module that holds these tables makes them known while it is loaded:
// a module unloaded withdraws its own, and another module's (or the
// program's) serve from then on.
template <class... Is>
struct MarshalledInterfaces {
    MarshalledInterfaces() { (marshal_interface<Is>(), ...); }
    ~MarshalledInterfaces() { (detail::withdraw_interface(marshal_interface<Is>()), ...); }
    MarshalledInterfaces(const MarshalledInterfaces&) = delete;
    MarshalledInterfaces& operator=(const MarshalledInterfaces&) = delete;
};

// The description of an interface known to this process, or null.
const MarshalledInterface* find_marshalled_interface(REFIID iid);
// The proxy layout of a known interface (made once), or null when its
// table leaves a slot undescribed or has too many slots.
const ProxyLayout* proxy_layout(REFIID iid);

}  // namespace quor::com
