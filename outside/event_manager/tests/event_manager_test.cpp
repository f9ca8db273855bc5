/*
 * Tests the event hub from within its own process. The first test follows a subscription from
 * Subscribe to the release of its last reference; the fixture's tests fire events on the hardware
 * channel and compare the recorded lines, the answers and the thread that fired. RecordingSink
 * serves as subscriber in the one part and as callback in the other. The event log, the preset
 * failure and the callback belong to the process, so the fixture resets them before each test.
 */
#include "outside/event_manager/event_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "outside/event_manager/event_manager_control.h"
#include "platform/com/ccombstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "platform/com/tests/registry_root.h"
#include "platform/win/thread.h"

namespace {

// Has no lock of its own. The tests read its vectors after the event has returned, and the event
// has by then either called the sink on the same thread or waited for its callback to finish.
class RecordingSink : public quor::com::ComObject<RecordingSink, IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Not needed by the hub, which calls sinks by DISPID and not by name.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        events.push_back(dispid);
        // Events without arguments add nothing here, so handles can be shorter than events.
        if (params && params->cArgs == 1 && params->rgvarg[0].vt == VT_I4) handles.push_back(params->rgvarg[0].lVal);
        threads.push_back(GetCurrentThreadId());
        // A default-made future is not valid and must not be waited on, so a sink without one
        // returns at once.
        if (hold.valid()) hold.wait();
        return S_OK;
    }
    std::vector<DISPID> events;
    std::vector<LONG> handles;
    std::vector<DWORD> threads;
    std::shared_future<void> hold;  // a late callback keeps it with the sink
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

    // This is the last reference, so its release takes the entry out of the hub; the next event
    // then reaches 0 sinks and the earlier count stays 1.
    platform_subscription.Release();
    EXPECT_EQ(quor::outside::fire_event(kPlatformEventSource, DISPID_PlatformLocalEvent), 0);
    EXPECT_EQ(platform_sink->events.size(), 1u);
}

// The hub at position 7 of its interface, as the hardware access service calls it.
class HardwareChannelTest : public quor::com::testing::RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        // Creating the hub reads the RefuseHub setting, so the base fixture's registry has to be
        // in place first.
        ASSERT_EQ(quor::outside::create_event_manager(&hub_), S_OK);
        // The assignment asks the hub for its simulation interface; the pointer stays null if the
        // hub does not answer it.
        simulation_ = hub_;
        ASSERT_TRUE(simulation_);
        simulation_->ClearEventLog();
        simulation_->FailEvents(S_OK);
        simulation_->SetEventCallback(nullptr, 0);
    }
    void TearDown() override {
        // The hub is never destroyed, so a callback left here would be kept alive and called by
        // events of later tests.
        simulation_->SetEventCallback(nullptr, 0);
        simulation_.Release();
        hub_.Release();
        RegistryRootTest::TearDown();
    }
    // Obtaining a channel also reloads the preset failure from the registry, so a test calls
    // FailEvents after this, not before.
    CComPtr<IDispatch> channel() {
        CComPtr<IDispatch> made;
        EXPECT_EQ(hub_->GetEventChannel(kHardwareEventSet, &made), S_OK);
        return made;
    }
    // Names the calling thread, so it fits only events fired from the test's own thread.
    std::string thread_text() const { return " thread " + std::to_string(GetCurrentThreadId()); }

    CComPtr<IEventManager> hub_;
    CComQIPtr<IEventManagerSimulation> simulation_;
};

TEST_F(HardwareChannelTest, RecordsEachEventWithItsThreadInMemoryAndInTheLogFile) {
    CComPtr<IDispatch> events = channel();
    ASSERT_TRUE(events);
    EXPECT_EQ(quor::com::fire(events, 7, LONG{0x102}), S_OK);
    DWORD other = 0;
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        other = GetCurrentThreadId();
        // A negative handle shows that the line prints the 32 bits unsigned: -1 becomes ffffffff.
        EXPECT_EQ(quor::com::fire(events, 1, LONG{-1}), S_OK);
        CoUninitialize();
    }).join();
    // Both events are already recorded after the join, so this returns at once; the join also
    // makes it valid to read the other thread's identifier.
    ASSERT_EQ(simulation_->WaitForEvents(2, 5000), S_OK);
    const std::vector<std::string> expected = {"ReservationStatusChanged 7 00000102" + thread_text(),
                                               "ModuleAdded 1 ffffffff thread " + std::to_string(other)};
    EXPECT_EQ(hardware_event_log(simulation_), expected);

    std::ifstream file(root_ / "logs" / "HardwareEvents.log");
    std::vector<std::string> written;
    for (std::string line; std::getline(file, line);) written.push_back(line);
    EXPECT_EQ(written, expected);

    // Only two events exist and no thread is left to fire a third, so the wait runs its 10
    // milliseconds out.
    EXPECT_EQ(simulation_->WaitForEvents(3, 10), S_FALSE);
}

TEST_F(HardwareChannelTest, TakesSevenEventsOfOneInteger) {
    CComPtr<IDispatch> events = channel();
    // Each event carries its own DISPID as the handle, so a method wired to the wrong number would
    // show in the log.
    for (DISPID id = 1; id <= 7; ++id) EXPECT_EQ(quor::com::fire(events, id, LONG{id}), S_OK) << id;
    const std::vector<std::string> log = hardware_event_log(simulation_);
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[4], "ButtonPressed 5 00000005" + thread_text());
    EXPECT_EQ(log[5], "ModuleStatusChanged 6 00000006" + thread_text());

    VARIANT answer;
    VariantInit(&answer);
    VARIANT handle;
    handle.vt = VT_I4;
    handle.lVal = 0x102;
    DISPPARAMS params{&handle, nullptr, 1, 0};
    // Invoked directly to see the result variant: the SCODE that the method writes through its
    // last parameter comes back as the return value.
    EXPECT_EQ(events->Invoke(7, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &answer, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(answer.vt, VT_ERROR);
    EXPECT_EQ(answer.scode, S_OK);

    // 8 and 0 lie just outside the table's range of 1 to 7.
    EXPECT_EQ(quor::com::fire(events, 8, LONG{1}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(quor::com::fire(events, 0, LONG{1}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(quor::com::fire(events, 7), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(quor::com::fire(events, 7, CComBSTR(u"module")), DISP_E_TYPEMISMATCH);
    // Seven events from the loop and one from the direct Invoke; the four rejected calls never
    // reached the channel's methods and left no line.
    EXPECT_EQ(hardware_event_log(simulation_).size(), 8u);
}

// As the service's reservation-status notification sends it: the channel
// marshalled into a stream, and called on a thread of its own.
TEST_F(HardwareChannelTest, ChannelMarshalledToAnotherThreadRecordsThatThread) {
    CComPtr<IDispatch> events = channel();
    IStream* stream = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, events, &stream), S_OK);
    DWORD sender = 0;
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        sender = GetCurrentThreadId();
        CComPtr<IDispatch> there;
        // Also releases the stream, whether or not the interface could be read from it, so the
        // test does not release it again.
        EXPECT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, reinterpret_cast<void**>(&there)), S_OK);
        if (there) {
            EXPECT_EQ(quor::com::fire(there, 7, LONG{0x102}), S_OK);
        }
        // The pointer belongs to this thread's apartment, so it must go before CoUninitialize.
        there.Release();
        CoUninitialize();
    }).join();
    ASSERT_EQ(simulation_->WaitForEvents(1, 5000), S_OK);
    EXPECT_EQ(hardware_event_log(simulation_),
              std::vector<std::string>{"ReservationStatusChanged 7 00000102 thread " + std::to_string(sender)});
    EXPECT_NE(sender, GetCurrentThreadId());
}

TEST_F(HardwareChannelTest, AsksForAKnownEventSetAndAPlaceForTheChannel) {
    CComPtr<IDispatch> made;
    // A valid identifier of another event set; the hub accepts kHardwareEventSet alone.
    EXPECT_EQ(hub_->GetEventChannel(DIID_PlatformEvents, &made), E_INVALIDARG);
    EXPECT_FALSE(made);
    EXPECT_EQ(hub_->GetEventChannel(kHardwareEventSet, nullptr), E_POINTER);
}

TEST_F(HardwareChannelTest, SettingsRefuseTheHubTheChannelOrEveryEvent) {
    constexpr HRESULT kRefused = hr(0x80040154);
    ASSERT_EQ(set_event_manager_setting(u"RefuseHub", kRefused), ERROR_SUCCESS);
    CComPtr<IEventManager> refused;
    // The setting is read during creation, and its code comes back unchanged.
    EXPECT_EQ(quor::outside::create_event_manager(&refused), kRefused);
    EXPECT_FALSE(refused);
    set_event_manager_setting(u"RefuseHub", S_OK);

    set_event_manager_setting(u"RefuseChannel", E_ACCESSDENIED);
    CComPtr<IDispatch> made;
    // The fixture's hub was created before any setting was made, so here the channel alone is
    // refused.
    EXPECT_EQ(hub_->GetEventChannel(kHardwareEventSet, &made), E_ACCESSDENIED);
    EXPECT_FALSE(made);
    CComPtr<IErrorInfo> info;
    // Fetched right after the refused call, because the error object belongs to the thread and a
    // later call may replace it.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    CComBSTR source;
    info->GetSource(&source);
    EXPECT_EQ(quor::com::bstr_view(source), u"QUOR.EventManager.1");
    set_event_manager_setting(u"RefuseChannel", S_OK);

    // Written before the channel is obtained, which is when the hub reads it.
    set_event_manager_setting(u"FailEvents", E_FAIL);
    CComPtr<IDispatch> events = channel();
    EXPECT_EQ(quor::com::fire(events, 6, LONG{0x102}), E_FAIL);
    EXPECT_EQ(hardware_event_log(simulation_),
              std::vector<std::string>{"ModuleStatusChanged 6 00000102" + thread_text() + " failed 80004005"});
    // The registry still says E_FAIL, but it is not read again until another channel is asked for,
    // so the existing channel now succeeds.
    simulation_->FailEvents(S_OK);
    EXPECT_EQ(quor::com::fire(events, 6, LONG{0x102}), S_OK);
}

TEST_F(HardwareChannelTest, CallsTheTestBackFromAnotherThreadAndWaitsWithinTheBound) {
    CComPtr<RecordingSink> callback;
    RecordingSink::CreateInstance(&callback);
    // The 5000 milliseconds are only an upper bound; the event goes on as soon as the callback is
    // done.
    simulation_->SetEventCallback(callback, 5000);
    CComPtr<IDispatch> events = channel();
    EXPECT_EQ(quor::com::fire(events, 7, LONG{0x102}), S_OK);
    // Back before the event returned, on a thread of its own.
    ASSERT_EQ(callback->events, std::vector<DISPID>{7});
    EXPECT_EQ(callback->handles, std::vector<LONG>{0x102});
    EXPECT_NE(callback->threads[0], GetCurrentThreadId());

    // A callback that does not return within the bound does not hold the event.
    std::promise<void> release;
    // Set while no callback is running; the next one blocks on it inside Invoke until the promise
    // is fulfilled.
    callback->hold = release.get_future().share();
    simulation_->SetEventCallback(callback, 50);
    // The callback is still held, so the event returns after about 50 milliseconds, with its usual
    // answer.
    EXPECT_EQ(quor::com::fire(events, 2, LONG{0x103}), S_OK);
    // Lets the late callback finish on its thread, which keeps its own reference on the sink.
    release.set_value();
    simulation_->SetEventCallback(nullptr, 0);
}

}  // namespace
