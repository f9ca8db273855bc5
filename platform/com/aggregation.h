#pragma once
// Aggregation for a class that offers it: made inside an outer object, it
// hands out its inner unknown, which alone counts its references and
// answers its interfaces, while every interface of the object hands
// AddRef, Release and QueryInterface to the outer unknown.
//
//     class Gauge : public quor::com::Aggregatable<Gauge, quor::com::ComObject<Gauge, IGauge>> {
//     public:
//         using class_factory = quor::com::AggregatingClassFactory<Gauge>;
//     };
//
// Without an outer unknown the class is made as any other. Made inside one,
// it must be asked for IUnknown (else CLASS_E_NOAGGREGATION).
#include <memory>
#include <new>

#include "platform/com/class_factory.h"
#include "platform/com/object.h"

namespace quor::com {

template <class T, class Base>
class Aggregatable : public Base {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return outer_ ? outer_->QueryInterface(riid, object) : Base::QueryInterface(riid, object);
    }
    using Base::QueryInterface;
    ULONG AddRef() override { return outer_ ? outer_->AddRef() : Base::AddRef(); }
    ULONG Release() override { return outer_ ? outer_->Release() : Base::Release(); }

    static HRESULT CreateAggregated(IUnknown* outer, REFIID riid, void** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!outer || riid != IUnknown::iid) return CLASS_E_NOAGGREGATION;
        T* object = nullptr;
        const HRESULT made = T::CreateInstance(&object);  // the reference that the inner unknown holds
        if (FAILED(made)) return made;
        object->inner_.reset(new (std::nothrow) Inner(object));
        if (!object->inner_) {
            object->Release();
            return E_OUTOFMEMORY;
        }
        object->outer_ = outer;
        *out = object->inner_.get();
        return S_OK;
    }

protected:
    using Base::Base;
    ~Aggregatable() override = default;

private:
    class Inner final : public IUnknown {
    public:
        explicit Inner(Aggregatable* object) : object_(object) {}
        HRESULT QueryInterface(REFIID riid, void** out) override {
            if (!out) return E_POINTER;
            if (riid == IUnknown::iid) {
                *out = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            // What it hands out counts on the outer object.
            return object_->Base::QueryInterface(riid, out);
        }
        ULONG AddRef() override { return object_->Base::AddRef(); }
        ULONG Release() override { return object_->Base::Release(); }

    private:
        Aggregatable* const object_;
    };

    IUnknown* outer_ = nullptr;
    std::unique_ptr<Inner> inner_;
};

// The class factory of an aggregatable class.
template <class T>
class AggregatingClassFactory : public detail::ClassFactoryBase<AggregatingClassFactory<T>> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!outer) return detail::ClassFactoryBase<AggregatingClassFactory<T>>::CreateInstance(nullptr, riid, object);
        return T::CreateAggregated(outer, riid, object);
    }
    HRESULT create(REFIID riid, void** object) { return T::CreateInstance(riid, object); }
};

}  // namespace quor::com
