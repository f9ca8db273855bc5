/*
 * Gives a monitor test a directory of its own as machine root, a registered and activated server,
 * and viewers whose events can be counted, awaited and held up. Connect hands a Viewer to the
 * monitor and returns only its Journal; the monitor then calls Viewer::Invoke, which turns the
 * arguments into text and adds it to the Journal, while the test waits on that same Journal. One
 * mutex guards the Journal's events and flags, and one condition variable serves the waits for
 * events, for a hold, for its end and for the viewer's destruction, so changes are announced with
 * notify_all.
 */
#include "remote/monitor/tests/monitor_fixture.h"

#include <stdlib.h>

#include <cstring>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/win/library.h"

namespace quor::remote::testing {

namespace {

std::string Argument(const VARIANT& value) {
    switch (value.vt) {
    case VT_I2:
        return std::to_string(value.iVal);
    case VT_UI1:
        return std::to_string(value.bVal);
    case VT_BSTR:
        return quor::com::to_utf8(quor::com::bstr_view(value.bstrVal));
    case VT_ARRAY | VT_UI1: {
        SAFEARRAY* array = value.parray;
        LONG lower = -1;
        // The elements are read straight from pvData below, so only a one-dimensional array that
        // starts at index 0 is accepted.
        if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) || lower != 0)
            return "?";
        return std::string(static_cast<const char*>(array->pvData), array->rgsabound[0].cElements);
    }
    default:
        return "?";
    }
}

// Indexed by the event's DISPID, 1 to 10; the empty entry at 0 keeps index and DISPID equal.
constexpr const char* kNames[] = {"",       "RemoteState",       "LockoutState", "NewLine",     "Command",
                                  "Response", "CommandStatus", "ConfigDescription", "Clear", "StatusBytes",
                                  "EventStatus"};

HMODULE Server() {
    // Loaded at the first call and kept for the whole process, while registration is repeated for
    // each test's new root.
    static HMODULE module = LoadLibraryA(WENDRIL_MODULE);
    return module;
}

}  // namespace

HRESULT Viewer::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    if (id < 1 || id > 10 || flags != DISPATCH_METHOD || !params) return DISP_E_MEMBERNOTFOUND;
    std::string text = std::string(kNames[id]) + "(";
    // Arguments arrive last first.
    for (UINT i = params->cArgs; i-- > 0;) text += Argument(params->rgvarg[i]) + (i ? "," : "");
    text += ")";
    // The hold comes before Add, so a held event does not show in Count() or WaitFor() until it is
    // let through.
    journal_->HoldWhileClosed();
    journal_->Add({text, std::this_thread::get_id()});
    // Emptied before it is called, so the action runs for the first event only; that event is in
    // the journal by then.
    if (auto action = std::exchange(on_event, nullptr)) action();
    return S_OK;
}

void Journal::Add(SeenEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
}

void Journal::HoldWhileClosed() {
    std::unique_lock lock(mutex_);
    if (!closed_) return;
    held_ = true;
    changed_.notify_all();
    // The hold ends after kWaitBound even if Open is never called, so a failed test cannot block
    // the calling thread for good.
    changed_.wait_for(lock, kWaitBound, [&] { return !closed_; });
}

std::vector<std::string> Journal::WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    // A timeout is not reported: the result then has fewer than `count` texts, and it can also
    // have more. WaitFor(0) returns at once with what is there.
    changed_.wait_for(lock, kWaitBound, [&] { return events_.size() >= count; });
    std::vector<std::string> texts;
    for (const SeenEvent& event : events_) texts.push_back(event.text);
    return texts;
}

std::vector<SeenEvent> Journal::Events() {
    std::lock_guard lock(mutex_);
    return events_;
}

std::size_t Journal::Count() {
    std::lock_guard lock(mutex_);
    return events_.size();
}

void Journal::MarkGone() {
    std::lock_guard lock(mutex_);
    gone_ = true;
    changed_.notify_all();
}

bool Journal::WaitGone() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWaitBound, [&] { return gone_; });
}

void Journal::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Forgets an earlier hold, so that WaitHeld answers only for an event held after this Close.
    held_ = false;
}

void Journal::Open() {
    std::lock_guard lock(mutex_);
    closed_ = false;
    changed_.notify_all();
}

bool Journal::WaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWaitBound, [&] { return held_; });
}

void MonitorTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quor-wendril-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::setenv("QUOR_ROOT", root_.c_str(), 1);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_NE(Server(), nullptr);
    auto do_register = reinterpret_cast<HRESULT (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(Server(), "DllRegisterServer")));
    ASSERT_NE(do_register, nullptr);
    ASSERT_EQ(do_register(), S_OK);
    monitor_ = CreateMonitor();
    ASSERT_NE(monitor_, nullptr);
}

void MonitorTest::TearDown() {
    // The monitor has to go before CoUninitialize, and so does the error object that a refused
    // call may have left on this thread.
    monitor_.Release();
    SetErrorInfo(0, nullptr);
    CoUninitialize();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

CComPtr<IWendrilObject> MonitorTest::CreateMonitor() {
    CComPtr<IWendrilObject> monitor;
    EXPECT_EQ(CoCreateInstance(CLSID_WendrilObjet, nullptr, CLSCTX_ALL, IWendrilObject::iid,
                               reinterpret_cast<void**>(&monitor)),
              S_OK);
    return monitor;
}

std::shared_ptr<Journal> MonitorTest::Connect(IUnknown* monitor, DWORD* cookie, std::function<void()> on_event) {
    auto journal = std::make_shared<Journal>();
    CComPtr<Viewer> viewer;
    EXPECT_EQ(Viewer::CreateInstance(&viewer, journal), S_OK);
    // Set before Advise, since an event may arrive on another thread as soon as the viewer is
    // connected.
    viewer->on_event = std::move(on_event);
    CComQIPtr<IConnectionPointContainer> container(monitor);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(_IKvMonitoringEvents::iid, &point), S_OK);
    DWORD made = 0;
    EXPECT_EQ(point->Advise(viewer->GetUnknown(), &made), S_OK);
    if (cookie) *cookie = made;
    return journal;
}

void MonitorTest::Disconnect(IUnknown* monitor, DWORD cookie) {
    CComQIPtr<IConnectionPointContainer> container(monitor);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(_IKvMonitoringEvents::iid, &point), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

VARIANT MonitorTest::Bytes(const std::string& text) {
    VARIANT value;
    VariantInit(&value);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(text.size()));
    void* data = nullptr;
    // An empty text gives an array of no elements, with nothing to copy.
    if (array && !text.empty() && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        std::memcpy(data, text.data(), text.size());
        SafeArrayUnaccessData(array);
    }
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = array;
    return value;
}

}  // namespace quor::remote::testing
