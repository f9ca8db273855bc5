#pragma once
// Smart interface pointers: CComPtr<T> holds one reference (and can create
// a class through CoCreateInstance), CComQIPtr<T>
// also takes any other interface and asks it for T, and com_ptr<T> (with the
// _COM_SMARTPTR_TYPEDEF convenience) is the QueryInterface-on-assignment
// pointer that code written against `IThingPtr` expects.
//
// `&p` releases what p holds and hands out the address of its (now null)
// slot, so `QueryInterface(IID, (void**)&p)` or `Create(&p)` never leaks.
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace quor::com::detail {
// Whether a U* converts to a T* without asking the object.
template <class U, class T>
inline constexpr bool upcasts_to = std::is_convertible_v<U*, T*>;
}  // namespace quor::com::detail

template <class T>
class CComPtr {
public:
    using interface_type = T;

    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* ptr) noexcept : p(ptr) { add_ref(); }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    template <class U>
        requires quor::com::detail::upcasts_to<U, T>
    CComPtr(const CComPtr<U>& other) noexcept : CComPtr(other.p) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* ptr) noexcept {
        reset(ptr, true);
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != std::addressof(other)) reset(std::exchange(other.p, nullptr), false);
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept {
        Release();
        return *this;
    }
    template <class U>
        requires quor::com::detail::upcasts_to<U, T>
    CComPtr& operator=(const CComPtr<U>& other) noexcept {
        return *this = static_cast<T*>(other.p);
    }

    operator T*() const noexcept { return p; }
    T* operator->() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    // Releases the current pointer first: the slot is about to be written.
    T** operator&() noexcept {
        Release();
        return &p;
    }
    T* get() const noexcept { return p; }

    void Release() noexcept {
        if (T* old = std::exchange(p, nullptr)) old->Release();
    }
    // Takes over `ptr` without adding a reference.
    void Attach(T* ptr) noexcept { reset(ptr, false); }
    // Gives up the pointer without releasing it.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(p, nullptr); }
    HRESULT CopyTo(T** out) const noexcept {
        if (!out) return E_POINTER;
        *out = p;
        if (p) p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** out) const noexcept {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!p) return E_POINTER;
        return p->QueryInterface(Q::iid, reinterpret_cast<void**>(out));
    }
    // Creates the class and holds it as T; what was held before is released.
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
        Release();
        return ::CoCreateInstance(clsid, outer, context, T::iid, reinterpret_cast<void**>(&p));
    }
    // The same by ProgID (or a CLSID in "{...}" form).
    HRESULT CoCreateInstance(LPCOLESTR prog_id, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
        CLSID clsid;
        const HRESULT found = CLSIDFromProgID(prog_id, &clsid);
        if (FAILED(found)) {
            Release();
            return found;
        }
        return CoCreateInstance(clsid, outer, context);
    }
    // Same object: both pointers answer the same IUnknown.
    bool IsEqualObject(IUnknown* other) const noexcept {
        if (!p || !other) return !p && !other;
        IUnknown* a = nullptr;
        IUnknown* b = nullptr;
        p->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&a));
        other->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&b));
        bool same = a && a == b;
        if (a) a->Release();
        if (b) b->Release();
        return same;
    }

    // Public as in the original helpers, which code reads directly.
    T* p = nullptr;

private:
    void add_ref() noexcept {
        if (p) p->AddRef();
    }
    void reset(T* next, bool add) noexcept {
        if (add && next) next->AddRef();
        T* old = std::exchange(p, next);
        if (old) old->Release();
    }
};

// Asks the given object for T when the pointer is not already a T.
template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept {}
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    CComQIPtr(CComQIPtr&& other) noexcept : CComPtr<T>(std::move(other)) {}
    template <class U>
    CComQIPtr(U* other) noexcept {
        assign(other);
    }
    template <class U>
    CComQIPtr(const CComPtr<U>& other) noexcept {
        assign(other.p);
    }

    CComQIPtr& operator=(const CComQIPtr& other) noexcept {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(CComQIPtr&& other) noexcept {
        CComPtr<T>::operator=(std::move(other));
        return *this;
    }
    template <class U>
    CComQIPtr& operator=(U* other) noexcept {
        assign(other);
        return *this;
    }
    template <class U>
    CComQIPtr& operator=(const CComPtr<U>& other) noexcept {
        assign(other.p);
        return *this;
    }
    CComQIPtr& operator=(std::nullptr_t) noexcept {
        this->Release();
        return *this;
    }

private:
    template <class U>
    void assign(U* other) noexcept {
        if constexpr (quor::com::detail::upcasts_to<U, T>) {
            CComPtr<T>::operator=(static_cast<T*>(other));
        } else {
            T* found = nullptr;
            if (other) other->QueryInterface(T::iid, reinterpret_cast<void**>(&found));
            this->Attach(found);
        }
    }
};

namespace quor::com {

// The pointer of `IThingPtr` code: assignment from any interface asks for
// I, `GetInterfacePtr` reads it. Failures leave it null; callers test it.
template <class I>
class com_ptr : public CComQIPtr<I> {
public:
    using CComQIPtr<I>::CComQIPtr;
    using CComQIPtr<I>::operator=;
    com_ptr() noexcept = default;

    I* GetInterfacePtr() const noexcept { return this->p; }
    HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
        return this->CoCreateInstance(clsid, outer, context);
    }
    HRESULT CreateInstance(LPCOLESTR prog_id, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
        return this->CoCreateInstance(prog_id, outer, context);
    }
    // A ProgID in UTF-8.
    HRESULT CreateInstance(LPCSTR prog_id, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
        const std::u16string wide = to_utf16(prog_id ? prog_id : "");
        return this->CoCreateInstance(wide.c_str(), outer, context);
    }
    template <class Q>
    HRESULT QueryInterface(REFIID iid, Q** out) const noexcept {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!this->p) return E_POINTER;
        return this->p->QueryInterface(iid, reinterpret_cast<void**>(out));
    }
    using CComPtr<I>::QueryInterface;
};

}  // namespace quor::com

// Declares `IThingPtr` as the smart pointer of IThing; the IID argument is
// there for the shape of the original declaration and must be IThing's.
#define _COM_SMARTPTR_TYPEDEF(Interface, iid_value)       \
    static_assert((iid_value) == Interface::iid, #iid_value); \
    using Interface##Ptr = ::quor::com::com_ptr<Interface>
