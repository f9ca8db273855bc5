#pragma once
// Object base templates. A class lists the interfaces it implements and
// writes only their methods:
//
//     class KvServers : public quor::com::ComObject<KvServers, IKvServers, ISupportErrorInfo> {
//     public:
//         HRESULT FinalConstruct();               // optional
//         void FinalRelease();                    // optional
//         HRESULT get_Count(LONG* count) override;
//         ...
//     };
//     CComPtr<KvServers> servers;
//     HRESULT hr = KvServers::CreateInstance(&servers);
//
// ComObject gives the reference count (atomic; Release returns the new
// count), QueryInterface over the listed interfaces in the order given (each
// also answers its bases: IDispatch for a dual interface, and whatever an
// interface names with `using base = IOther;`), IDispatch from the dispatch
// tables of the listed dual interfaces (dispatch.h), InterfaceSupportsErrorInfo
// when ISupportErrorInfo is listed, and the module lock count.
//
// The list may also hold a mixin (connection_point.h): a base class that
// implements interfaces itself and names them with
// `using com_interfaces = quor::com::interfaces<IConnectionPointContainer>;`.
//
// Creation: CreateInstance constructs the object, holds its count at 1 while
// FinalConstruct runs, and on failure destroys it again (FinalRelease runs,
// as it does for every destroyed object). A FinalConstruct that throws fails
// the creation: a _com_error with its HRESULT (and its error object set for
// the thread), std::bad_alloc with E_OUTOFMEMORY, anything else with
// E_UNEXPECTED. The class is the most derived one
// or a base of it; its constructor and FinalConstruct must be reachable from
// ComObject (public, or ComObject a friend). A class whose interface has a
// method named CreateInstance (IClassFactory, ITypeInfo) calls the creation
// function as ComObject<Self, ...>::CreateInstance.
//
// The module lock count is per shared library: a server's DllCanUnloadNow
// returns ModuleCanUnloadNow(). A ComObject template instantiated alike in
// two modules (the same enumerator type, say) may count in either of them.
#include <atomic>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/com/com_error.h"
#include "platform/com/com_ptr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/unknown.h"

// Each shared library (and each program) keeps its own copy of what is marked
// so: the module lock count belongs to the module whose objects it counts.
#define QUOR_MODULE_LOCAL __attribute__((visibility("hidden")))

namespace quor::com {

// ---- the module lock count that DllCanUnloadNow reads ----------------------

namespace detail {
QUOR_MODULE_LOCAL inline std::atomic<LONG> module_locks{0};
}
// Counted by every live object of the module (unless its class says
// `static constexpr bool locks_module = false;`) and by IClassFactory::LockServer.
QUOR_MODULE_LOCAL inline LONG LockModule() noexcept { return ++detail::module_locks; }
QUOR_MODULE_LOCAL inline LONG UnlockModule() noexcept { return --detail::module_locks; }
QUOR_MODULE_LOCAL inline LONG ModuleLockCount() noexcept { return detail::module_locks.load(); }
// The answer of DllCanUnloadNow: S_OK when nothing holds the module.
QUOR_MODULE_LOCAL inline HRESULT ModuleCanUnloadNow() noexcept {
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

// ---- interface lists --------------------------------------------------------

template <class... Is>
struct interfaces {};

// A dispinterface (events): derived from IDispatch with no methods of its own.
// A sink implements it with its own Invoke; it gets no dispatch table.
struct DispInterface : IDispatch {
protected:
    ~DispInterface() = default;
};

namespace detail {

template <class E>
struct entry_interfaces {
    using type = interfaces<E>;
};
template <class E>
    requires requires { typename E::com_interfaces; }
struct entry_interfaces<E> {
    using type = typename E::com_interfaces;
};

template <class I>
concept names_base = requires { typename I::base; };

template <class I>
inline constexpr bool is_dual =
    std::is_base_of_v<IDispatch, I> && !std::is_same_v<I, IDispatch> && !std::is_base_of_v<DispInterface, I>;

// Visits I and the interfaces it answers for besides itself, stopping at the
// first visit that returns true.
template <class I, class Visit>
bool visit_interface_and_bases(Visit& visit) {
    if (visit.template operator()<I>()) return true;
    if constexpr (names_base<I>) {
        using Base = typename I::base;
        static_assert(std::is_base_of_v<Base, I> && !std::is_same_v<Base, I>, "`base` must be a base interface");
        if (visit_interface_and_bases<Base>(visit)) return true;
    }
    if constexpr (std::is_base_of_v<IDispatch, I> && !std::is_same_v<I, IDispatch>) {
        if (visit.template operator()<IDispatch>()) return true;
    }
    return false;
}

// The listed entries' interfaces, each with the entry it is reached through.
template <class Entry, class I>
struct reach {
    using entry = Entry;
    using iface = I;
};
template <class... Ls>
struct concat;
template <>
struct concat<> {
    using type = interfaces<>;
};
template <class... A>
struct concat<interfaces<A...>> {
    using type = interfaces<A...>;
};
template <class... A, class... B, class... Rest>
struct concat<interfaces<A...>, interfaces<B...>, Rest...> {
    using type = typename concat<interfaces<A..., B...>, Rest...>::type;
};
template <class Entry, class List>
struct reaches_of;
template <class Entry, class... Is>
struct reaches_of<Entry, interfaces<Is...>> {
    using type = interfaces<reach<Entry, Is>...>;
};
template <class... Entries>
using reaches = typename concat<typename reaches_of<Entries, typename entry_interfaces<Entries>::type>::type...>::type;

// The dual interfaces among the listed ones, in order.
template <class List>
struct duals_of;
template <class... Rs>
struct duals_of<interfaces<Rs...>> {
    using type = typename concat<std::conditional_t<is_dual<typename Rs::iface>, interfaces<typename Rs::iface>,
                                                    interfaces<>>...>::type;
};

template <class... Bases>
struct Inherit : Bases... {
protected:
    ~Inherit() = default;
};

}  // namespace detail

// Implements IDispatch over the dispatch tables of `Duals` (dispatch.h gives
// the layer for a non-empty list; objects without dual interfaces need none).
template <class Base, class Duals>
struct DispatchLayer;
template <class Base>
struct DispatchLayer<Base, interfaces<>> : Base {
protected:
    ~DispatchLayer() = default;
};

namespace detail {

// Answers InterfaceSupportsErrorInfo for every listed interface when the
// object lists ISupportErrorInfo.
template <class Base, class Reaches, bool = std::is_base_of_v<ISupportErrorInfo, Base>>
struct ErrorInfoLayer : Base {
protected:
    ~ErrorInfoLayer() = default;
};
template <class Base, class... Rs>
struct ErrorInfoLayer<Base, interfaces<Rs...>, true> : Base {
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        bool listed = ((riid == Rs::iface::iid && !std::is_same_v<typename Rs::iface, ISupportErrorInfo>) || ...);
        return listed ? S_OK : S_FALSE;
    }

protected:
    ~ErrorInfoLayer() = default;
};

}  // namespace detail

template <class T, class... Entries>
class ComObject
    : public detail::ErrorInfoLayer<
          DispatchLayer<detail::Inherit<Entries...>, typename detail::duals_of<detail::reaches<Entries...>>::type>,
          detail::reaches<Entries...>> {
    using Reaches = detail::reaches<Entries...>;

public:
    static_assert(sizeof...(Entries) > 0, "an object implements at least one interface");

    // Whether live objects of the class keep the module loaded.
    static constexpr bool locks_module = true;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = find_interface(riid, Reaches{});
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_relaxed) + 1); }
    ULONG Release() override {
        const LONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) destroy();
        return static_cast<ULONG>(left);
    }
    template <class Q>
    HRESULT QueryInterface(Q** object) {
        return QueryInterface(Q::iid, reinterpret_cast<void**>(object));
    }

    // The object's identity (no reference added).
    IUnknown* GetUnknown() noexcept { return static_cast<IUnknown*>(first_interface()); }

    // Defaults the class may hide with its own.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    // A new object that holds one reference for the caller.
    template <class... Args>
    static HRESULT CreateInstance(T** out, Args&&... args) {
        if (!out) return E_POINTER;
        *out = nullptr;
        T* object = construct(std::forward<Args>(args)...);
        if (!object) return E_OUTOFMEMORY;
        const HRESULT result = object->final_construct();
        if (FAILED(result)) {
            object->destroy();
            return result;
        }
        object->AddRef();
        *out = object;
        return result;
    }
    // A new object, asked for Q.
    template <class Q, class... Args>
    static HRESULT CreateInstance(CComPtr<Q>& out, Args&&... args) {
        out.Release();
        return CreateInstance(Q::iid, reinterpret_cast<void**>(&out.p), std::forward<Args>(args)...);
    }
    // A new object, asked for `riid`: what a class factory hands out. A
    // failing FinalConstruct or an interface the class lacks destroys it.
    template <class... Args>
    static HRESULT CreateInstance(REFIID riid, void** out, Args&&... args) {
        if (!out) return E_POINTER;
        *out = nullptr;
        T* object = construct(std::forward<Args>(args)...);
        if (!object) return E_OUTOFMEMORY;
        HRESULT result = object->final_construct();
        if (SUCCEEDED(result)) {
            const HRESULT asked = object->QueryInterface(riid, out);
            if (FAILED(asked)) result = asked;
        }
        if (FAILED(result)) object->destroy();
        return result;
    }

protected:
    ComObject() noexcept {
        if constexpr (T::locks_module) LockModule();
    }
    virtual ~ComObject() {
        if constexpr (T::locks_module) UnlockModule();
    }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    std::atomic<LONG> refs_{0};

    template <class... Args>
    static T* construct(Args&&... args) {
        try {
            return new T(std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    // The count is 1 while FinalConstruct runs, so that a reference the
    // object hands out and takes back meanwhile does not destroy it; then 0
    // again without destroying.
    HRESULT final_construct() {
        refs_.store(1, std::memory_order_relaxed);
        HRESULT result = E_UNEXPECTED;
        try {
            result = static_cast<T*>(this)->FinalConstruct();
        } catch (const _com_error& error) {
            result = FAILED(error.Error()) ? error.Error() : E_UNEXPECTED;
            if (IErrorInfo* info = error.ErrorInfo()) {
                SetErrorInfo(0, info);
                info->Release();
            }
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        } catch (...) {
            result = E_UNEXPECTED;
        }
        refs_.fetch_sub(1, std::memory_order_acq_rel);
        return result;
    }
    void destroy() {
        // Far from zero: AddRef/Release pairs during teardown must not come
        // back here.
        refs_.store(std::numeric_limits<LONG>::min() / 2, std::memory_order_relaxed);
        static_cast<T*>(this)->FinalRelease();
        delete this;
    }

    void* first_interface() noexcept { return first_of(Reaches{}); }
    template <class R, class... Rs>
    void* first_of(interfaces<R, Rs...>) noexcept {
        return static_cast<IUnknown*>(
            static_cast<typename R::iface*>(static_cast<typename R::entry*>(this)));
    }
    template <class... Rs>
    void* find_interface(REFIID riid, interfaces<Rs...>) noexcept {
        if (riid == IUnknown::iid) return first_interface();
        void* found = nullptr;
        (find_in<Rs>(riid, found) || ...);
        return found;
    }
    template <class R>
    bool find_in(REFIID riid, void*& found) noexcept {
        auto* entry = static_cast<typename R::entry*>(this);
        auto* reached = static_cast<typename R::iface*>(entry);
        auto visit = [&]<class I>() {
            if (riid != I::iid) return false;
            found = static_cast<I*>(reached);
            return true;
        };
        return detail::visit_interface_and_bases<typename R::iface>(visit);
    }
};

}  // namespace quor::com

// Puts an object into its running state. Objects here run from creation, so
// this only checks the pointer: E_INVALIDARG for null, else S_OK.
HRESULT OleRun(IUnknown* unknown);

#include "platform/com/class_factory.h"
#include "platform/com/dispatch.h"
