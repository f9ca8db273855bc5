// An aggregatable class made inside an outer object: the outer's identity
// and count, the inner unknown's own.
#include <gtest/gtest.h>

#include "platform/com/aggregation.h"

using namespace quor::com;

namespace {

struct IGauge : IUnknown {
    static constexpr IID iid = "{3D0B6C21-7E5A-4F19-9C42-8A1B2C3D4E01}"_guid;
    virtual HRESULT Reading(LONG* value) = 0;

protected:
    ~IGauge() = default;
};

struct IOuterMark : IUnknown {
    static constexpr IID iid = "{3D0B6C21-7E5A-4F19-9C42-8A1B2C3D4E02}"_guid;
};

// Counts its live instances, so the tests can see from outside exactly when the inner object is
// destroyed.
class Gauge : public Aggregatable<Gauge, ComObject<Gauge, IGauge>> {
public:
    using class_factory = AggregatingClassFactory<Gauge>;
    static inline int alive = 0;
    Gauge() { ++alive; }
    ~Gauge() override { --alive; }
    HRESULT Reading(LONG* value) override {
        *value = 42;
        return S_OK;
    }
};

// An outer object that holds the inner unknown and answers IGauge from it.
class Holder : public ComObject<Holder, IOuterMark> {
public:
    // IGauge is answered from the inner object only once inner is set. Before that, and for every
    // other interface, the request goes to ComObject, which knows IOuterMark.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid == IGauge::iid && inner) return inner->QueryInterface(riid, object);
        return ComObject::QueryInterface(riid, object);
    }
    using ComObject::QueryInterface;
    // Gives back the one reference taken when the inner object was created. It is the inner
    // unknown's own count that drops here, and that is what destroys the Gauge along with its
    // outer.
    void FinalRelease() {
        if (inner) inner->Release();
    }
    IUnknown* inner = nullptr;
};

}  // namespace

TEST(Aggregation, TheInnerObjectDelegatesToTheOuter) {
    CComPtr<Holder> holder;
    ASSERT_EQ(Holder::CreateInstance(&holder), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObject<Gauge>(IClassFactory::iid, reinterpret_cast<void**>(&factory)), S_OK);
    void* refused = nullptr;
    // With an outer given, the factory hands out IUnknown alone. An outer that got IGauge first
    // would hold a pointer whose count is its own, and would have nothing to control the inner
    // object with.
    EXPECT_EQ(factory->CreateInstance(holder->GetUnknown(), IGauge::iid, &refused), CLASS_E_NOAGGREGATION);
    // The new reference goes straight into the holder, which owns it until FinalRelease.
    ASSERT_EQ(factory->CreateInstance(holder->GetUnknown(), IUnknown::iid, reinterpret_cast<void**>(&holder->inner)),
              S_OK);

    CComPtr<IGauge> gauge;
    ASSERT_EQ(holder->QueryInterface(IGauge::iid, reinterpret_cast<void**>(&gauge)), S_OK);
    LONG value = 0;
    EXPECT_EQ(gauge->Reading(&value), S_OK);
    EXPECT_EQ(value, 42);
    CComPtr<IUnknown> identity;
    ASSERT_EQ(gauge->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.p, holder->GetUnknown());  // the outer's identity
    CComPtr<IOuterMark> mark;
    EXPECT_EQ(gauge->QueryInterface(IOuterMark::iid, reinterpret_cast<void**>(&mark)), S_OK);

    // A reference on the inner object's interface holds the outer.
    identity.Release();
    mark.Release();
    // Only gauge is left now. Its references count on the outer, so the Holder stays, and the
    // Gauge with it.
    holder.Release();
    EXPECT_EQ(Gauge::alive, 1);
    // The last release ends the Holder, whose FinalRelease lets the inner object go, so alive
    // falls from 1 to 0.
    gauge.Release();
    EXPECT_EQ(Gauge::alive, 0);
}

TEST(Aggregation, AClassThatDoesNotSaySoIsRefused) {
    CComPtr<Holder> holder;
    ASSERT_EQ(Holder::CreateInstance(&holder), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObject<Holder>(IClassFactory::iid, reinterpret_cast<void**>(&factory)), S_OK);
    void* out = nullptr;
    // Even a request for IUnknown is refused, because Holder names no AggregatingClassFactory as
    // Gauge does.
    EXPECT_EQ(factory->CreateInstance(holder->GetUnknown(), IUnknown::iid, &out), CLASS_E_NOAGGREGATION);
}
