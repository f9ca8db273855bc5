#pragma once
// Class objects: IClassFactory, the factory that makes a new object per
// request, the single-instance variant, and the lookup that a module's
// DllGetClassObject is written with:
//
//     extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
//         return quor::com::GetClassObjectOf<KvServers, KvServer>(clsid, riid, object);
//     }
//     extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
//
// A class names its CLSID as `static constexpr CLSID clsid = "{...}"_guid;`
// and, to be single-instance, `using class_factory = quor::com::SingletonClassFactory<Self>;`.
#include <functional>
#include <mutex>

#include "platform/com/object.h"

struct IClassFactory : IUnknown {
    static constexpr IID iid = "{00000001-0000-0000-C000-000000000046}"_guid;
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};
using LPCLASSFACTORY = IClassFactory*;

HRESULT CoDisconnectObject(IUnknown* object, DWORD reserved);  // marshal.h
inline constexpr const IID& IID_IClassFactory = IClassFactory::iid;

namespace quor::com {

namespace detail {
// What both factories share: no aggregation, LockServer on the module count.
// A class object does not itself keep the module loaded; LockServer does.
template <class Factory>
class ClassFactoryBase : public ComObject<Factory, IClassFactory> {
public:
    static constexpr bool locks_module = false;

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return static_cast<Factory*>(this)->create(riid, object);
    }
    HRESULT LockServer(BOOL lock) override {
        lock ? LockModule() : UnlockModule();
        return S_OK;
    }
};
}  // namespace detail

// Makes a new T for every request.
template <class T>
class ClassFactory : public detail::ClassFactoryBase<ClassFactory<T>> {
public:
    HRESULT create(REFIID riid, void** object) { return T::CreateInstance(riid, object); }
};

// Makes one T on the first request and hands the same object out
// afterwards. The factory holds it, so once made it keeps the module loaded
// for as long as the factory lives.
template <class T>
class SingletonClassFactory : public detail::ClassFactoryBase<SingletonClassFactory<T>> {
public:
    HRESULT create(REFIID riid, void** object) {
        std::lock_guard lock(mutex_);
        if (!instance_) {
            const HRESULT made = T::CreateInstance(&instance_);
            if (FAILED(made)) return made;
        }
        return instance_->QueryInterface(riid, object);
    }

private:
    std::mutex mutex_;
    CComPtr<T> instance_;
};

// Hands every request the one live T, and makes a fresh one after the last
// release of the old. It keeps no reference: T sends its Release through
// LiveClassFactory<T>::release, so that a last release and a new request
// never cross (the request either takes a reference before the last one
// goes, or finds the object gone):
//
//     ULONG Release() override { return LiveClassFactory<Self>::release<ComObject>(this); }
template <class T>
class LiveClassFactory : public detail::ClassFactoryBase<LiveClassFactory<T>> {
public:
    HRESULT create(REFIID riid, void** object) {
        std::lock_guard lock(mutex_);
        if (instance_) return instance_->QueryInterface(riid, object);
        T* made = nullptr;
        const HRESULT result = T::CreateInstance(&made);
        if (FAILED(result)) return result;
        instance_ = made;
        const HRESULT asked = made->QueryInterface(riid, object);
        made->Release();  // the last release when the interface is missing: forgotten again
        return asked;
    }

    template <class Base>
    static ULONG release(Base* object) {
        std::lock_guard lock(mutex_);
        const bool live = instance_ == static_cast<T*>(object);
        const ULONG left = object->Base::Release();
        if (left == 0 && live) instance_ = nullptr;
        return left;
    }

private:
    static inline std::recursive_mutex mutex_;
    static inline T* instance_ = nullptr;
};

// A class object over an instance that was built, and its start-up run,
// before the class object exists: a server builds it before registering
// the class, so no client reaches the instance before its start-up ended.
// Every activation gets the start-up result when that failed (the instance
// is never handed out), with the error information that the thread held
// when the class object was made, else what `make` gives. The class object may own
// the instance: when the class object goes, the instance is first cut off
// from its clients in other processes, then dismantled (released, unless
// the class object was given its own way to dismantle it).
class StartedClassFactory : public detail::ClassFactoryBase<StartedClassFactory> {
public:
    using Make = std::function<HRESULT(REFIID riid, void** object)>;
    using Dismantle = std::function<void(IUnknown* instance)>;

    StartedClassFactory(HRESULT started, Make make, IUnknown* owned, Dismantle dismantle)
        : started_(started), make_(std::move(make)), owned_(owned), dismantle_(std::move(dismantle)) {
        // The start-up's error information goes with every refused activation.
        if (FAILED(started_)) GetErrorInfo(0, &started_error_);
    }
    ~StartedClassFactory() override {
        if (!owned_) return;
        CoDisconnectObject(owned_, 0);
        if (dismantle_) {
            dismantle_(owned_);
        } else {
            owned_->Release();
        }
    }

    HRESULT create(REFIID riid, void** object) {
        if (FAILED(started_)) {
            SetErrorInfo(0, started_error_);
            return started_;
        }
        return make_ ? make_(riid, object) : E_UNEXPECTED;
    }
    HRESULT started() const noexcept { return started_; }

    // The class object whose activations hand out `instance` itself, which
    // it owns from now on; `started` is the instance's start-up result.
    static HRESULT ForInstance(HRESULT started, IUnknown* instance, IClassFactory** object,
                               Dismantle dismantle = {}) {
        Make make = [instance](REFIID riid, void** out) {
            return instance ? instance->QueryInterface(riid, out) : E_UNEXPECTED;
        };
        return Create(started, std::move(make), object, instance, std::move(dismantle));
    }
    static HRESULT Create(HRESULT started, Make make, IClassFactory** object, IUnknown* owned = nullptr,
                          Dismantle dismantle = {}) {
        const HRESULT made = ComObject<StartedClassFactory, IClassFactory>::CreateInstance(
            IClassFactory::iid, reinterpret_cast<void**>(object), started, std::move(make), owned,
            std::move(dismantle));
        if (FAILED(made) && owned) dismantle ? dismantle(owned) : void(owned->Release());
        return made;
    }

private:
    const HRESULT started_;
    const Make make_;
    IUnknown* const owned_;
    const Dismantle dismantle_;
    CComPtr<IErrorInfo> started_error_;
};

namespace detail {
template <class T>
struct factory_of {
    using type = ClassFactory<T>;
};
template <class T>
    requires requires { typename T::class_factory; }
struct factory_of<T> {
    using type = typename T::class_factory;
};
}  // namespace detail

// The module's one class object for T, made on first use.
template <class T>
HRESULT GetClassObject(REFIID riid, void** object) {
    using Factory = typename detail::factory_of<T>::type;
    static const CComPtr<Factory> factory = [] {
        CComPtr<Factory> made;
        ComObject<Factory, IClassFactory>::CreateInstance(&made);
        return made;
    }();
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, object);
}

// The class object of whichever of `Classes` has `clsid`;
// CLASS_E_CLASSNOTAVAILABLE when none has.
template <class... Classes>
HRESULT GetClassObjectOf(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    HRESULT result = CLASS_E_CLASSNOTAVAILABLE;
    ((clsid == Classes::clsid && (result = GetClassObject<Classes>(riid, object), true)) || ...);
    return result;
}

}  // namespace quor::com
