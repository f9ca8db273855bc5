// The monitor as the executive feeds it and viewers watch it.
#include <gtest/gtest.h>

#include <future>

#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "remote/monitor/monitor_hub.h"
#include "remote/monitor/tests/monitor_fixture.h"

namespace quor::remote::testing {
namespace {

using Texts = std::vector<std::string>;

// Short forms of the calls a test makes as the executive, each checking its own result except
// Text, which returns it.
class WendrilTest : public MonitorTest {
protected:
    void Unit(const std::string& text) {
        VARIANT bytes = Bytes(text);
        EXPECT_EQ(monitor_->MessageUnit(bytes), S_OK);
        // The caller's array is destroyed as soon as the call returns, while the event is fired
        // later by another thread; what the viewer sees cannot depend on this array.
        VariantClear(&bytes);
    }
    void Response(const std::string& text) {
        VARIANT bytes = Bytes(text);
        EXPECT_EQ(monitor_->MessageUnitResponse(bytes), S_OK);
        VariantClear(&bytes);
    }
    // Takes the method as a member pointer because MessageResult and ConfigDescription have the
    // same signature. The string is freed on return, before the event need have been fired.
    HRESULT Text(HRESULT (IWendrilObject::*call)(BSTR*), const char16_t* text) {
        CComBSTR value(text);
        return (monitor_->*call)(&value);
    }
    CComQIPtr<IKvMonitoring> Monitoring() { return CComQIPtr<IKvMonitoring>(monitor_); }
    LONG ClientPresent() {
        // Starts at a value that is neither 0 nor 1, so a call that leaves it unwritten does not
        // pass for an answer.
        LONG present = -1;
        EXPECT_EQ(monitor_->get_IsClientPresent(&present), S_OK);
        return present;
    }
};

TEST_F(WendrilTest, EventsReachTheViewerInCallOrderFromOneWorkerThread) {
    const auto viewer = Connect(monitor_);
    EXPECT_EQ(ClientPresent(), 1);
    monitor_->RemoteState(VARIANT_TRUE);
    monitor_->LockoutState(VARIANT_FALSE);
    Unit("*IDN?");
    // The two parts of the response come out as one event, "Response(QUOR,8000)", fired when
    // NewMessage ends the line.
    Response("QUOR,");
    Response("8000");
    monitor_->NewMessage();
    Text(&IWendrilObject::MessageResult, u"-113,\"Undefined header\"");
    Text(&IWendrilObject::ConfigDescription, u"RS-232 9600");
    // Makes three records: a NewLine, the Command "Device Trigger" and another NewLine. The
    // NewLine right after ConfigDescription in the expected list is therefore the first of these
    // three.
    monitor_->DeviceTrigger();
    monitor_->StatusBytes(0x44, 0x20);
    monitor_->EventStatus(0x20, 0x3C);
    monitor_->Clear();
    monitor_->NewMessage();
    // The bytes read as decimal numbers, so 0x44 and 0x20 give "StatusBytes(68,32)", and 0x3C
    // gives 60; VARIANT_TRUE reads as -1.
    const Texts expected{"RemoteState(-1)",
                         "LockoutState(0)",
                         "Command(*IDN?)",
                         "Response(QUOR,8000)",
                         "NewLine()",
                         "CommandStatus(-113,\"Undefined header\")",
                         "ConfigDescription(RS-232 9600)",
                         "NewLine()",
                         "Command(Device Trigger)",
                         "NewLine()",
                         "StatusBytes(68,32)",
                         "EventStatus(32,60)",
                         "Clear()",
                         "NewLine()"};
    EXPECT_EQ(viewer->WaitFor(expected.size()), expected);
    const auto events = viewer->Events();
    // The events must come from a thread other than the producer's, and from the same one
    // throughout, which is what keeps them in order for this viewer.
    for (const SeenEvent& event : events) {
        EXPECT_NE(event.thread, std::this_thread::get_id());
        EXPECT_EQ(event.thread, events.front().thread);
    }
    BYTE first = 0, second = 0;
    EXPECT_EQ(Monitoring()->GetStatusBytes(&first, &second), S_OK);
    EXPECT_EQ(first, 0x44);
    EXPECT_EQ(second, 0x20);
    EXPECT_EQ(Monitoring()->GetEventStatus(&first, &second), S_OK);
    EXPECT_EQ(first, 0x20);
    EXPECT_EQ(second, 0x3C);
}

// Remote, lockout, description and viewer class are state and outlast the lack of a viewer.
// Commands, responses and status bytes are traffic: they leave nothing behind for a viewer that
// connects later.
TEST_F(WendrilTest, WithoutViewerTrafficIsDroppedAndStateKept) {
    EXPECT_EQ(ClientPresent(), 0);
    CComBSTR viewer_class(u"{0D3A6B5E-7A1B-4C2D-9E8F-1A2B3C4D5E6F}");
    monitor_->Initialize(&viewer_class);
    monitor_->RemoteState(VARIANT_TRUE);
    monitor_->LockoutState(VARIANT_TRUE);
    Text(&IWendrilObject::ConfigDescription, u"GPIB address 12");
    Unit("*RST");
    Response("1");
    monitor_->NewMessage();
    Text(&IWendrilObject::MessageResult, u"0,\"No error\"");
    monitor_->DeviceTrigger();
    monitor_->StatusBytes(0x44, 0x20);
    monitor_->EventStatus(0x20, 0x3C);
    monitor_->Clear();

    const auto viewer = Connect(monitor_);
    VARIANT_BOOL state = 0;
    EXPECT_EQ(Monitoring()->get_Remote(&state), S_OK);
    EXPECT_EQ(state, VARIANT_TRUE);
    EXPECT_EQ(Monitoring()->get_Lockout(&state), S_OK);
    EXPECT_EQ(state, VARIANT_TRUE);
    CComBSTR description;
    EXPECT_EQ(Monitoring()->get_Description(&description), S_OK);
    EXPECT_EQ(description, u"GPIB address 12");
    // Starting from 1 shows that zeros are really written: the 0x44 and 0x20 reported before the
    // viewer connected were not kept.
    BYTE stb = 1, sre = 1;
    EXPECT_EQ(Monitoring()->GetStatusBytes(&stb, &sre), S_OK);
    EXPECT_EQ(stb, 0);
    EXPECT_EQ(sre, 0);
    CComQIPtr<IHestrinMonitor> hestrin(monitor_);
    CComBSTR class_id;
    EXPECT_EQ(hestrin->get_ViewerClassId(&class_id), S_OK);
    EXPECT_EQ(class_id, viewer_class);
    // The response collected without a viewer is not shown later either.
    monitor_->NewMessage();
    EXPECT_EQ(viewer->WaitFor(1), Texts{"NewLine()"});
}

// The limit counts the whole line across calls, not one call: 150 bytes of the first part leave
// room for 50 of the second, and the other 100 are cut off without an error.
TEST_F(WendrilTest, ResponseLineHoldsTwoHundredBytes) {
    const auto viewer = Connect(monitor_);
    const std::string first(150, 'a'), second(150, 'b');
    Response(first);
    Response(second);
    monitor_->NewMessage();
    const Texts expected{"Response(" + first + std::string(50, 'b') + ")", "NewLine()"};
    EXPECT_EQ(viewer->WaitFor(2), expected);
}

TEST_F(WendrilTest, TrafficMustBeAByteArray) {
    const auto viewer = Connect(monitor_);
    // In order: a string, a number, an array of 16-bit elements, a null array, a two-dimensional
    // byte array, and a byte array passed by reference. The last four differ from an accepted
    // argument in one respect each.
    std::vector<VARIANT> refused(6);
    for (VARIANT& value : refused) VariantInit(&value);
    refused[0].vt = VT_BSTR, refused[0].bstrVal = SysAllocString(u"*IDN?");
    refused[1].vt = VT_I4, refused[1].lVal = 7;
    refused[2].vt = VT_ARRAY | VT_I2, refused[2].parray = SafeArrayCreateVector(VT_I2, 0, 3);
    refused[3].vt = VT_ARRAY | VT_UI1, refused[3].parray = nullptr;
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    refused[4].vt = VT_ARRAY | VT_UI1, refused[4].parray = SafeArrayCreate(VT_UI1, 2, bounds);
    VARIANT inner = Bytes("*IDN?");
    refused[5].vt = VT_BYREF | VT_ARRAY | VT_UI1, refused[5].pparray = &inner.parray;
    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        for (auto call : {&IWendrilObject::MessageUnit, &IWendrilObject::MessageUnitResponse}) {
            EXPECT_EQ((monitor_->*call)(refused[i]), E_INVALIDARG);
            IErrorInfo* info = nullptr;
            // GetErrorInfo takes the error object off the thread, so the S_OK here shows that this
            // very call set a new one and not that an earlier one was still there.
            ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
            CComBSTR source, description;
            GUID guid{};
            info->GetSource(&source);
            info->GetDescription(&description);
            info->GetGUID(&guid);
            info->Release();
            EXPECT_EQ(source, u"QUOR.Wendril.Wendril.1");
            EXPECT_EQ(description, u"The parameter is incorrect.");
            EXPECT_EQ(guid, IWendrilObject::iid);
        }
    }
    // This entry only points at the array that `inner` owns. It is emptied first, and `inner` is
    // cleared by itself, so the array is destroyed once.
    refused[5].vt = VT_EMPTY;
    for (VARIANT& value : refused) VariantClear(&value);
    VariantClear(&inner);
    // The refused calls left nothing behind: the first event to arrive is this NewLine, with no
    // Command or Response before it.
    monitor_->NewMessage();
    EXPECT_EQ(viewer->WaitFor(1), Texts{"NewLine()"});
}

TEST_F(WendrilTest, EveryViewerSeesTheRecordsFiredWhileConnected) {
    DWORD first_cookie = 0;
    const auto first = Connect(monitor_, &first_cookie);
    monitor_->RemoteState(VARIANT_TRUE);
    // Waits until the record has been delivered, so that it clearly belongs to the time before the
    // second viewer connects.
    EXPECT_EQ(first->WaitFor(1).size(), 1u);
    const auto second = Connect(monitor_);
    monitor_->LockoutState(VARIANT_TRUE);
    monitor_->Clear();
    EXPECT_EQ(first->WaitFor(3), (Texts{"RemoteState(-1)", "LockoutState(-1)", "Clear()"}));
    EXPECT_EQ(second->WaitFor(2), (Texts{"LockoutState(-1)", "Clear()"}));

    Disconnect(monitor_, first_cookie);
    // The viewer's destructor sets this, so it shows that the monitor has dropped its last
    // reference and not merely stopped firing. The client still counts as present because the
    // second viewer remains.
    EXPECT_TRUE(first->WaitGone());
    EXPECT_EQ(ClientPresent(), 1);
    monitor_->RemoteState(VARIANT_FALSE);
    EXPECT_EQ(second->WaitFor(3).back(), "RemoteState(0)");
    // The first viewer keeps its three events; the RemoteState(0) that the second one has just
    // received did not reach it.
    EXPECT_EQ(first->Count(), 3u);
}

// Order is promised within one producer, not between producers. The 800 records stay well below
// kMaxQueuedRecords, so none can be dropped even if the viewer has taken nothing yet.
TEST_F(WendrilTest, ProducersOnManyThreadsKeepTheirOwnOrder) {
    const auto viewer = Connect(monitor_);
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            for (int n = 0; n < kEach; ++n) Unit(std::to_string(t) + ":" + std::to_string(n));
        });
    for (std::thread& producer : producers) producer.join();
    const Texts seen = viewer->WaitFor(kThreads * kEach);
    ASSERT_EQ(seen.size(), std::size_t{kThreads * kEach});
    std::vector<int> next(kThreads, 0);
    for (const std::string& text : seen) {
        // Index 8 is the first character after "Command(". In "Command(2:17)" it is '2', so
        // next[2] must be 17 at that point. One digit is read, so this works for up to ten
        // threads.
        const int t = text[8] - '0';
        EXPECT_EQ(text, "Command(" + std::to_string(t) + ":" + std::to_string(next[t]) + ")");
        ++next[t];
    }
}

TEST_F(WendrilTest, ProducersNeverWaitAndAFullQueueDropsTheNewestRecords) {
    const auto viewer = Connect(monitor_);
    viewer->Close();
    // Clear ends a message, so the viewer's thread is woken for it at once and is then held in
    // Invoke. The held record has left the queue and takes no room in it.
    monitor_->Clear();
    ASSERT_TRUE(viewer->WaitHeld());

    // The worker is held inside the viewer; every call still returns.
    std::packaged_task<void()> produce([&] {
        // With at most four bytes in each command, the bound on records is reached long before the
        // one on bytes. Commands 0 to 4095 are queued, and 4096 to 4195 are dropped.
        for (std::size_t n = 0; n < kMaxQueuedRecords + 100; ++n) Unit(std::to_string(n));
        monitor_->DeviceTrigger();  // three records: none of them fit
        monitor_->StatusBytes(0x40, 0x10);
    });
    std::future<void> produced = produce.get_future();
    std::thread producer(std::move(produce));
    EXPECT_EQ(produced.wait_for(kWaitBound), std::future_status::ready);
    producer.join();
    BYTE stb = 0, sre = 0;
    // The StatusBytes record found no room in the queue, yet the values themselves are up to date:
    // state is kept apart from what is queued for viewers.
    EXPECT_EQ(Monitoring()->GetStatusBytes(&stb, &sre), S_OK);
    EXPECT_EQ(stb, 0x40);
    EXPECT_EQ(sre, 0x10);

    viewer->Open();
    // The held Clear and the 4096 commands that fitted make 4097 events. The last is
    // Command(4095), so it is the newest records that were lost, not the oldest.
    const Texts seen = viewer->WaitFor(1 + kMaxQueuedRecords);
    ASSERT_EQ(seen.size(), 1 + kMaxQueuedRecords);
    EXPECT_EQ(seen.front(), "Clear()");
    EXPECT_EQ(seen[1], "Command(0)");
    EXPECT_EQ(seen.back(), "Command(" + std::to_string(kMaxQueuedRecords - 1) + ")");
    // Drained, the queue takes records again.
    monitor_->Clear();
    EXPECT_EQ(viewer->WaitFor(2 + kMaxQueuedRecords).back(), "Clear()");
    // The exact count shows that neither the dropped commands nor the DeviceTrigger and
    // StatusBytes records turned up late.
    EXPECT_EQ(viewer->Count(), 2 + kMaxQueuedRecords);
}

// A viewer that does not return from an event (a stopped process) holds
// back neither the executive nor the other viewers; what it has not taken
// waits for it, within its bound, and reaches it once it goes on.
TEST_F(WendrilTest, AViewerThatStallsHoldsBackNoOtherViewer) {
    const auto stalled = Connect(monitor_);
    const auto other = Connect(monitor_);
    stalled->Close();
    monitor_->Clear();
    ASSERT_TRUE(stalled->WaitHeld());
    constexpr int kMessages = 50;
    for (int n = 0; n < kMessages; ++n) {
        Unit("*IDN?");
        Response(std::to_string(n));
        monitor_->NewMessage();
    }
    // One Clear and three records for each of the 50 messages make 151: Command, Response and
    // NewLine. The other viewer gets them while the first is still held.
    const Texts seen = other->WaitFor(1 + 3 * kMessages);
    ASSERT_EQ(seen.size(), std::size_t{1 + 3 * kMessages});
    EXPECT_EQ(seen.back(), "NewLine()");
    EXPECT_EQ(seen[seen.size() - 2], "Response(" + std::to_string(kMessages - 1) + ")");
    // Zero although a Clear has reached this viewer: a held event is added to the journal only
    // once it is let through.
    EXPECT_EQ(stalled->Count(), 0u);
    stalled->Open();
    // 150 records waited for the stalled viewer, far fewer than its bound, so it catches up with
    // the same sequence and misses none.
    EXPECT_EQ(stalled->WaitFor(1 + 3 * kMessages), seen);
}

// A watcher of the ends is told by the thread that reports an end: not
// by the worker, so neither a viewer that holds the worker nor a full
// queue keeps the word from it. While it watches, the monitor is viewed.
TEST_F(WendrilTest, AWatcherOfTheEndsIsToldWithoutTheWorker) {
    CComQIPtr<IWendrilMessageEnds> ends(monitor_);
    ASSERT_NE(ends, nullptr);
    monitor_->NewMessage();  // before the watch: counted, but not as its own
    ULONGLONG start = 0;
    ASSERT_EQ(ends->WatchEnds(&start), S_OK);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(ClientPresent(), 1);
    EXPECT_EQ(ends->UnwatchEnds(), S_OK);
    EXPECT_EQ(ClientPresent(), 0);
    // A watch has to be open to be closed; the second UnwatchEnds in a row is refused.
    EXPECT_EQ(ends->UnwatchEnds(), E_UNEXPECTED);
    ASSERT_EQ(ends->WatchEnds(&start), S_OK);

    const auto viewer = Connect(monitor_);
    viewer->Close();
    monitor_->Clear();
    ASSERT_TRUE(viewer->WaitHeld());
    // Fills the held viewer's queue to its last place, so the NewMessage below finds no room there
    // for its record.
    for (std::size_t n = 0; n < kMaxQueuedRecords; ++n) Unit(std::to_string(n));
    std::thread reporter([&] { monitor_->NewMessage(); });
    ULONGLONG told = 0;
    EXPECT_EQ(ends->WaitForEnds(start + 1, 10000, &told), S_OK);
    // The count goes up by one, for the NewMessage alone; the Clear sent in between is not counted
    // as an end.
    EXPECT_EQ(told, start + 1);
    reporter.join();
    // No further end comes, so the wait runs out after 20 ms with S_FALSE, and `told` still
    // receives the count reached so far.
    EXPECT_EQ(ends->WaitForEnds(start + 2, 20, &told), S_FALSE);
    EXPECT_EQ(told, start + 1);
    viewer->Open();
    // The last event is a Command and not a NewLine: the watcher was told of an end whose record
    // this viewer never got.
    EXPECT_EQ(viewer->WaitFor(1 + kMaxQueuedRecords).back(), "Command(" + std::to_string(kMaxQueuedRecords - 1) + ")");

    EXPECT_EQ(ends->WatchEnds(nullptr), E_POINTER);
    EXPECT_EQ(ends->WaitForEnds(0, 0, nullptr), E_POINTER);
    EXPECT_EQ(ends->UnwatchEnds(), S_OK);
}

TEST_F(WendrilTest, AViewerMayDropTheLastReferenceFromInsideAnEvent) {
    // Detach hands over the reference without releasing it, so the fixture's TearDown has none
    // left to release. The one Release is made by the viewer, inside its first event.
    IWendrilObject* monitor = monitor_.Detach();
    const auto viewer = Connect(monitor, nullptr, [monitor] { monitor->Release(); });
    // All three are queued while the first is held; the monitor is not
    // touched again once the viewer has it.
    viewer->Close();
    monitor->Clear();
    ASSERT_TRUE(viewer->WaitHeld());
    monitor->RemoteState(VARIANT_TRUE);
    monitor->LockoutState(VARIANT_TRUE);
    viewer->Open();
    // The worker ends after the event in which the monitor went, and lets
    // go of the viewer; the records queued after it are never fired.
    EXPECT_TRUE(viewer->WaitGone());
    // After WaitGone no more events can come, so asking for zero reads the final list without
    // waiting.
    EXPECT_EQ(viewer->WaitFor(0), Texts{"Clear()"});
}

TEST_F(WendrilTest, ReleasingTheMonitorDropsWhatIsQueued) {
    const auto viewer = Connect(monitor_);
    for (int n = 0; n < 100; ++n) Unit(std::to_string(n));
    monitor_.Release();
    // The worker has ended and the viewer is let go; what it saw is a
    // prefix of what was queued.
    EXPECT_TRUE(viewer->WaitGone());
    const Texts seen = viewer->WaitFor(0);
    // How many were fired before the release depends on timing, and none at all is allowed. What
    // must hold is that there is no gap: the events seen start at 0 and run on.
    EXPECT_LE(seen.size(), 100u);
    for (std::size_t n = 0; n < seen.size(); ++n) EXPECT_EQ(seen[n], "Command(" + std::to_string(n) + ")");
}

TEST_F(WendrilTest, ViewerInformationAndAdministration) {
    CComQIPtr<IHestrinMonitor> hestrin(monitor_);
    CComQIPtr<IWendrilObjectAdmin> admin(monitor_);
    ASSERT_NE(hestrin, nullptr);
    ASSERT_NE(admin, nullptr);
    CComBSTR text;
    EXPECT_EQ(hestrin->get_ViewerClassId(&text), S_OK);
    // Before Initialize has named a viewer class the call succeeds and gives a null string.
    EXPECT_EQ(text.m_str, nullptr);
    EXPECT_EQ(hestrin->get_DisplayName(&text), S_OK);
    EXPECT_EQ(text, u"Quor.Zoltrane:QUOR.Morvane.KvMain:Monitor");
    // The next call overwrites the pointer, so the string it holds is freed first.
    text.Empty();
    EXPECT_EQ(hestrin->get_Title(&text), S_OK);
    EXPECT_EQ(text, u"Telemand Monitor");
    EXPECT_EQ(hestrin->get_Title(nullptr), S_OK);
    VARIANT_BOOL flag = -1;
    EXPECT_EQ(hestrin->get_ViewerRunning(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);

    // The value is kept as given.
    EXPECT_EQ(admin->put_AutostartMonitoring(1), S_OK);
    EXPECT_EQ(admin->get_AutostartMonitoring(&flag), S_OK);
    // The 1 comes back as 1 and is not turned into VARIANT_TRUE, which is -1. The same value is
    // then read through the other interface.
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(hestrin->get_Autostart(&flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(admin->DisplayMonitor(), S_OK);
    EXPECT_EQ(monitor_->put_ActivateMonitoring(0), S_OK);

    CComBSTR description;
    EXPECT_EQ(Monitoring()->get_Description(&description), S_OK);
    EXPECT_EQ(description, u"");
}

}  // namespace
}  // namespace quor::remote::testing
