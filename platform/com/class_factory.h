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
