/*
 * Supplies the fixture, the application double and the event sinks with which tests run the
 * instrument object through its initialization thread. The fixture installs a maker before it
 * creates the instrument, so the instrument owns the double while the fixture keeps only a raw
 * pointer to it. On the thread the double counts its start, waits until it is released and then
 * runs the test's script. The sinks store what they receive under a lock, and tests wait for
 * conditions instead of sleeping. TearDown releases everything in a fixed order and waits until
 * the module holds no more objects.
 */
#pragma once
// The instrument object over a scripted module application: the test
// decides when its start ends, whether it fails and what progress it
// reports; sinks record the events of both sources.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "instruments/transport/server/com_pirrow.h"
#include "platform/com/activation.h"
#include "platform/win/tests/temp_root.h"

namespace quor::transport::testing {

// The limit after which a wait counts as failed, not a delay: a wait ends as soon as its condition
// holds.
inline constexpr auto kBound = std::chrono::seconds(10);

// Waits on its own condition, with the bound, for what another thread makes true.
class Happenings {
public:
    // Told before the lock is let go: a waiter that wakes may destroy the
    // owner, condition and all, as soon as it has the lock.
    template <class Step>
    void Change(Step&& change) {
        std::lock_guard guard(lock_);
        change();
        changed_.notify_all();
    }
    template <class Condition>
    bool WaitFor(Condition condition) {
        // The condition runs with the lock held, so it may read the guarded values directly. It
        // must not call Change, WaitFor or a getter that takes the same lock, since the mutex is
        // not recursive. On timeout the result is the condition's last value.
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kBound, condition);
    }
    std::mutex& Lock() { return lock_; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
};

class ScriptedApplication : public ApfApplication, public Subject {
public:
    ScriptedApplication() {
        SetConnection(&connection);
        SetInterfaceManager(&interfaces);
    }
    void Initialize() override {
        // Counted before the wait, so a test can tell that the thread has arrived here while it is
        // still held.
        happenings.Change([&] { ++initializations; });
        // The result is not used: a start that nobody releases goes on after the bound instead of
        // hanging the run.
        happenings.WaitFor([&] { return released; });
        // Called without the lock, so a script may take its time or use the object. An exception
        // it throws leaves Initialize and reaches the instrument's thread.
        if (start) start(*this);
    }
    void Shutdown() override {
        happenings.Change([&] { ++shutdowns; });
    }

    QoPirrowConnection connection;
    ComInterfaceManager interfaces;
    Happenings happenings;
    // Read on the initialization thread without the lock, so it has to be set before the
    // instrument is initialised.
    std::function<void(ScriptedApplication&)> start;
    bool released = true;  // false holds the start until Release()
    int initializations = 0;
    int shutdowns = 0;

    void Release() {
        happenings.Change([&] { released = true; });
    }
};

// Records the state events; optionally fails or throws, or unadvises itself.
class StateSink : public quor::com::ComObject<StateSink, Tavrick::IInstrumentEvents> {
public:
    HRESULT InstrumentStateChanged(LONG state) override {
        // Recorded before the fault is acted out, so a sink that fails or throws still shows that
        // the event reached it.
        happenings.Change([&] { states.push_back(state); });
        return behaviour();
    }
    HRESULT InstrumentStateTextChanged(BSTR text) override {
        happenings.Change([&] { texts.push_back(WideToAnsi(quor::com::bstr_view(text))); });
        return behaviour();
    }
    bool WaitForState(LONG state) {
        // A state and its text arrive as two calls. With states 1 and 2 but only one text the wait
        // goes on, so Texts() is complete when it returns.
        return happenings.WaitFor([&] { return std::find(states.begin(), states.end(), state) != states.end() &&
                                                texts.size() == states.size(); });
    }
    std::vector<LONG> States() {
        std::lock_guard guard(happenings.Lock());
        return states;
    }
    std::vector<std::string> Texts() {
        std::lock_guard guard(happenings.Lock());
        return texts;
    }

    enum class Fault { none, fail, throws, unadvise } fault = Fault::none;
    // The connection point and cookie of this sink, filled in by Advise for the unadvise fault.
    // The reference is strong, so tests release it before they expect the instrument to go.
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;

private:
    HRESULT behaviour() {
        switch (fault) {
            case Fault::fail: return E_FAIL;
            case Fault::throws: throw std::runtime_error("sink fault");
            case Fault::unadvise:
                // The cookie is cleared before the call, so when a later event reaches the sink it
                // finds 0 and does not unadvise a second time.
                if (cookie) point->Unadvise(std::exchange(cookie, 0));
                return S_OK;
            case Fault::none: break;
        }
        return S_OK;
    }
    Happenings happenings;
    std::vector<LONG> states;
    std::vector<std::string> texts;
};

// Records IPirrowEvents calls: the DISPID and the arguments as they arrive.
class ProgressSink : public quor::com::ComObject<ProgressSink, IPirrowEvents> {
public:
    struct Call {
        DISPID id;
        std::vector<LONG> args;  // rgvarg order
    };
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        Call call{id, {}};
        // Each argument is read as a LONG without a look at its type, so this suits only events
        // whose arguments are LONGs.
        for (UINT i = 0; i < params->cArgs; ++i) call.args.push_back(params->rgvarg[i].lVal);
        std::lock_guard guard(lock_);
        calls.push_back(call);
        return S_OK;
    }
    std::vector<Call> Calls() {
        std::lock_guard guard(lock_);
        return calls;
    }

private:
    std::mutex lock_;
    std::vector<Call> calls;
};

class InstrumentTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // Must come before CreateInstance, which calls the maker. Both raw pointers are taken
        // before the move empties the unique_ptr. The lambda captures the fixture, so TearDown
        // replaces it with an empty maker.
        SetApplicationMaker([this] {
            auto made = std::make_unique<ScriptedApplication>();
            application = made.get();
            Subject* subject = made.get();
            return HostedApplication{std::move(made), subject};
        });
        ASSERT_EQ(ComPirrow::CreateInstance(&instrument), S_OK);
        states = Advise<Tavrick::IInstrumentEvents>();
        progress = Advise<IPirrowEvents>();
    }
    void TearDown() override {
        // A start that is still held would keep its thread and the instrument alive, so it is let
        // go first. The pointer is null when a test has already given the application up.
        if (application) application->Release();
        states->point.Release();
        instrument.Release();
        states.Release();
        progress.Release();
        // Comes after all the fixture's references are gone; a reference kept by the test would
        // make this run into the bound and fail.
        EXPECT_TRUE(ObjectsGone());
        SetApplicationMaker({});
        CoUninitialize();
        TempRootTest::TearDown();
    }

    template <class Source>
    using SinkOf = std::conditional_t<std::is_same_v<Source, IPirrowEvents>, ProgressSink, StateSink>;

    template <class Source>
    CComPtr<SinkOf<Source>> Advise() {
        using Sink = SinkOf<Source>;
        CComPtr<Sink> sink;
        Sink::CreateInstance(&sink);
        CComPtr<IConnectionPoint> point;
        EXPECT_EQ(instrument->FindConnectionPoint(Source::iid, &point), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(static_cast<Source*>(sink.p), &cookie), S_OK);
        // Only the state sink has a way to disconnect itself and needs the point and the cookie;
        // the progress sink stays connected.
        if constexpr (std::is_same_v<Sink, StateSink>) {
            sink->point = point;
            sink->cookie = cookie;
        }
        return sink;
    }

    HRESULT InitializeByText(const char16_t* name, const char16_t* options) {
        CComBSTR nameText(name), optionText(options);
        return static_cast<Tavrick::IInitializeInstrument*>(instrument.p)->Initialize(nameText, optionText);
    }

    // The object and its thread are gone once nothing holds the module.
    static bool ObjectsGone() {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        // The module offers nothing to wait on, so its count is polled, yielding between tries,
        // until it is free or the bound has passed.
        while (quor::com::ModuleCanUnloadNow() != S_OK) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    CComPtr<ComPirrow> instrument;
    // Borrowed from the instrument that owns it, and replaced each time the maker runs, so it
    // points to the application made last.
    ScriptedApplication* application = nullptr;
    CComPtr<StateSink> states;
    CComPtr<ProgressSink> progress;
};

}  // namespace quor::transport::testing
