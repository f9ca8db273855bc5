#pragma once
// What the monitor tests share: a fresh machine root per test with the
// server registered there and created through activation, and viewers that
// record every event they receive.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "remote/monitor/wendril_interfaces.h"

namespace quor::remote::testing {

// One event as a viewer saw it: "RemoteState(-1)", "Command(*IDN?)",
// "StatusBytes(68,32)"; an argument of an unexpected type reads "?".
struct SeenEvent {
    std::string text;
    std::thread::id thread;
};

// What a viewer saw; it outlives the viewer, which marks it when it is
// destroyed (when the monitor lets go of it).
class Journal {
public:
    void Add(SeenEvent event);
    // Waits (bounded) until `count` events have arrived; their texts.
    std::vector<std::string> WaitFor(std::size_t count);
    std::vector<SeenEvent> Events();
    std::size_t Count();
    void MarkGone();
    bool WaitGone();

    // While closed, an event is held inside the viewer's Invoke until Open.
    void Close();
    void Open();
    // Waits (bounded) until an event is held.
    bool WaitHeld();
    void HoldWhileClosed();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SeenEvent> events_;
    bool closed_ = false;
    bool held_ = false;
    bool gone_ = false;
};

class Viewer : public quor::com::ComObject<Viewer, _IKvMonitoringEvents> {
public:
    explicit Viewer(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    ~Viewer() override { journal_->MarkGone(); }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

    // Called inside Invoke, once, before the event is recorded.
    std::function<void()> on_event;

private:
    std::shared_ptr<Journal> journal_;
};

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static CComPtr<IWendrilObject> CreateMonitor();
    // Connects a new viewer to `monitor`'s events; its cookie in `cookie`.
    // The monitor holds the only reference to it.
    static std::shared_ptr<Journal> Connect(IUnknown* monitor, DWORD* cookie = nullptr,
                                            std::function<void()> on_event = nullptr);
    static void Disconnect(IUnknown* monitor, DWORD cookie);

    // A VT_ARRAY | VT_UI1 VARIANT of the text's bytes, owned by the caller.
    static VARIANT Bytes(const std::string& text);

    CComPtr<IWendrilObject> monitor_;
    std::filesystem::path root_;
};

inline constexpr auto kWaitBound = std::chrono::seconds(10);

}  // namespace quor::remote::testing
