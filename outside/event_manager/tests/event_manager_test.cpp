#include "outside/event_manager/event_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/ccombstr.h"
#include "platform/com/object.h"

namespace {

class RecordingSink : public quor::com::ComObject<RecordingSink, IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        events.push_back(dispid);
        return S_OK;
    }
    std::vector<DISPID> events;
};

TEST(EventManager, EventsReachTheSubscribersOfTheirSourceUntilReleased) {
    CComPtr<IEventManager> hub;
    ASSERT_EQ(quor::outside::create_event_manager(&hub), S_OK);
    CComPtr<RecordingSink> platform_sink;
    CComPtr<RecordingSink> other_sink;
    RecordingSink::CreateInstance(&platform_sink);
    RecordingSink::CreateInstance(&other_sink);
    CComPtr<IUnknown> platform_subscription;
    CComPtr<IUnknown> other_subscription;
    ASSERT_EQ(hub->Subscribe(CComBSTR(kPlatformEventSource), platform_sink, &platform_subscription), S_OK);
    ASSERT_EQ(hub->Subscribe(CComBSTR(u"Other.Source"), other_sink, &other_subscription), S_OK);
    EXPECT_EQ(hub->Subscribe(CComBSTR(u"x"), nullptr, &other_subscription), E_INVALIDARG);

    EXPECT_EQ(quor::outside::fire_event(kPlatformEventSource, DISPID_PlatformLocalEvent), 1);
    EXPECT_EQ(platform_sink->events, std::vector<DISPID>{DISPID_PlatformLocalEvent});
    EXPECT_TRUE(other_sink->events.empty());

    platform_subscription.Release();
    EXPECT_EQ(quor::outside::fire_event(kPlatformEventSource, DISPID_PlatformLocalEvent), 0);
    EXPECT_EQ(platform_sink->events.size(), 1u);
}

}  // namespace
