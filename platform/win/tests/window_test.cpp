/*
 * Checks windows, message queues, timers, broadcasts and the socket bus that carries messages
 * between processes. The windows of the fixture's classes share one procedure, which writes what
 * it gets into a single recorder that the tests then query. Peer processes report back by sending
 * WM_COPYDATA to the fixture's report window, so their reports land in the same recorder. A
 * window's procedure runs on the thread that made it, so a test that waits for a peer has to pump
 * messages or sit in a send meanwhile; a plain blocking wait would leave the peer without an
 * answer.
 */
#include "platform/win/window.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <set>
#include <mutex>
#include <thread>

#include "platform/win/debug_output.h"
#include "platform/win/process.h"
#include "platform/win/tests/peer/peer_protocol.h"
#include "platform/win/tests/temp_root.h"
#include "platform/win/thread.h"
#include "platform/win/window_bus.h"
#include "platform/win/winerror.h"

namespace {

using namespace std::chrono_literals;
using namespace quor::win::testing;
using Clock = std::chrono::steady_clock;

constexpr const char* kTestClass = "QuorTestWindow";

// ---- What the test windows get ----------------------------------------------

struct Received {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    ULONG_PTR tag;     // WM_COPYDATA's dwData
    // Copied out, because the sender's buffer can be relied on only while the message is being
    // handled.
    std::string data;  // WM_COPYDATA's bytes
    LPVOID create_parameter;
};

// Collects messages from the test's thread and from worker threads, so the list is reached only
// under the lock. Queries hand out copies, which stay valid while further messages come in.
class Recorder {
public:
    void add(Received received) {
        std::lock_guard guard(lock_);
        received_.push_back(std::move(received));
        changed_.notify_all();
    }
    void clear() {
        std::lock_guard guard(lock_);
        received_.clear();
    }
    // The predicate runs with the lock held, so it must not call back into the recorder: the mutex
    // is not recursive.
    std::vector<Received> matching(const std::function<bool(const Received&)>& match) {
        std::lock_guard guard(lock_);
        std::vector<Received> found;
        for (const auto& r : received_) {
            if (match(r)) found.push_back(r);
        }
        return found;
    }
    std::size_t count(HWND window, UINT message) {
        return matching([&](const Received& r) { return r.window == window && r.message == message; }).size();
    }
    // For windows of other threads.
    bool wait_for(HWND window, UINT message, std::size_t count = 1) {
        // This blocks without pumping. A message posted to a window of the calling thread would
        // not be dispatched during the wait, which would then run its full ten seconds and give
        // false.
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [&] {
            return std::count_if(received_.begin(), received_.end(), [&](const Received& r) {
                       return r.window == window && r.message == message;
                   }) >= static_cast<std::ptrdiff_t>(count);
        });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Received> received_;
};

// One instance for the whole process, because a window procedure is a plain function and has no
// object to reach its recorder through. Its contents survive a test, so the fixture clears it.
Recorder& recorder() {
    static Recorder instance;
    return instance;
}

// A refusal needs both the message and the window to match, so a null window switches it off. They
// are atomic because a worker's thread reads them in its procedure while the test's thread sets
// them.
std::atomic<UINT> g_deny_message{0};  // a message the windows refuse as a query
std::atomic<HWND> g_denying_window{nullptr};

// Records every message. Answers WM_COPYDATA with dwData + 1, messages from
// WM_USER with wParam * 10 + lParam.
LRESULT CALLBACK recording_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The record is stored before the answer is returned. When a send comes back, the message is
    // therefore already in the recorder and can be counted without waiting.
    Received received{window, message, wparam, lparam, 0, {}, nullptr};
    if (message == WM_COPYDATA) {
        const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        received.tag = record->dwData;
        received.data.assign(static_cast<const char*>(record->lpData), record->cbData);
    }
    // Only for WM_CREATE does lParam point to a creation record, so the cast has to stay behind
    // this check.
    if (message == WM_CREATE) received.create_parameter = reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams;
    recorder().add(received);
    if (message == WM_COPYDATA) return static_cast<LRESULT>(received.tag + 1);
    // This has to come before the WM_USER rule. Registered messages start at 0xC000, above
    // WM_USER, and would otherwise be answered with the computed number instead of the refusal.
    if (message == g_deny_message && window == g_denying_window) return BROADCAST_QUERY_DENY;
    if (message >= WM_USER && message != WM_POWERBROADCAST) return static_cast<LRESULT>(wparam * 10 + lparam);
    // The default handling is what turns WM_CLOSE into the destruction of the window.
    return DefWindowProc(window, message, wparam, lparam);
}

// The calling thread becomes the owner: it has to pump the window's messages, and only it can
// destroy the window.
HWND make_window(const char* title, const char* class_name = kTestClass, HWND parent = nullptr,
                 LPVOID parameter = nullptr) {
    return CreateWindowExA(0, class_name, title, 0, 0, 0, 0, 0, parent, nullptr, nullptr, parameter);
}

// Runs this thread's message loop until `done` holds or the bound passes.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
    const auto deadline = Clock::now() + bound;
    // GetMessage sleeps while the queue is empty, so without this tick neither the condition nor
    // the deadline would be looked at until some other message arrived. A WM_QUIT or an error ends
    // the loop early.
    UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);  // wakes the loop to look at `done`
    MSG message;
    while (!done() && Clock::now() < deadline && GetMessage(&message, nullptr, 0, 0) > 0) DispatchMessage(&message);
    KillTimer(nullptr, timer);
    // Looked at once more, so a condition that came true with the last message counts even when
    // the deadline has passed. The condition is called many times and must bear that.
    return done();
}

// A thread with a window and a message loop.
class Worker {
public:
    // The constructor returns only after the thread has tried to make its window, so window() can
    // be read without a lock from then on. The event is closed after the wait, and the thread does
    // not touch it again after setting it. If the window could not be made, window() gives null.
    explicit Worker(std::string title) {
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = quor::win::start_thread("worker", [this, title, ready] {
            window_ = make_window(title.c_str());
            SetEvent(ready);
            MSG message;
            while (GetMessage(&message, nullptr, 0, 0) > 0) DispatchMessage(&message);
            return DWORD{0};
        }, &id_);
        WaitForSingleObject(ready, 10000);
        CloseHandle(ready);
    }
    // The thread's body uses this object's members, so the destructor ends the message loop and
    // waits for the thread before they go.
    ~Worker() {
        PostThreadMessage(id_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
    }
    HWND window() const { return window_; }

private:
    HANDLE thread_ = nullptr;
    DWORD id_ = 0;
    HWND window_ = nullptr;
};

// A test peer process, ended when it goes out of scope.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& arguments) {
        process_ = quor::win::start_process(QUOR_TEST_PEER, arguments);
        EXPECT_NE(process_, nullptr) << GetLastError();
    }
    // Ends the process even if it is still running, so a test that fails half way leaves no peer
    // behind. A peer that never started has a null handle and nothing to end.
    ~Peer() {
        if (process_ == nullptr) return;
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 10000);
        CloseHandle(process_);
    }
    bool ended() const { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }
    // Says how the peer ended only once ended() holds; until then the code is STILL_ACTIVE.
    DWORD exit_code() const {
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return code;
    }
    HANDLE handle() const { return process_; }

private:
    HANDLE process_ = nullptr;
};

// Gives each test its own root folder, an empty recorder and trace, two registered classes and a
// report window. Windows made through window() belong to the test's thread and are destroyed with
// the fixture.
class WindowTest : public TempRootTest {
protected:
    void SetUp() override {
        // Comes first, because the bus sockets and the table of registered messages live in the
        // run folder under this root, and the window made below must already see it.
        TempRootTest::SetUp();
        recorder().clear();
        quor::win::clear_trace();
        g_deny_message = 0;
        g_denying_window = nullptr;
        // Both classes use the recording procedure, so what a peer reports is recorded like any
        // other message.
        for (const char* name : {kTestClass, kReportClass}) {
            WNDCLASSA window_class{};
            window_class.lpfnWndProc = recording_procedure;
            window_class.lpszClassName = name;
            // A test that failed part way may have left the class behind.
            ASSERT_TRUE(RegisterClassA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
        }
        // The title is what the peers get as their "report" argument, which tells them where to
        // send their reports.
        report_ = make_window("report", kReportClass);
        ASSERT_NE(report_, nullptr);
    }
    // The windows go before their classes, since a class that still has windows cannot be
    // unregistered. The root is removed last, when no window is left that uses it.
    void TearDown() override {
        DestroyWindow(report_);
        for (HWND window : windows_) DestroyWindow(window);
        UnregisterClassA(kTestClass, nullptr);
        UnregisterClassA(kReportClass, nullptr);
        TempRootTest::TearDown();
    }

    // Remembers the window for TearDown. A window that the test destroys itself should come from
    // make_window instead, or it would be destroyed twice.
    HWND window(const char* title, const char* class_name = kTestClass, HWND parent = nullptr) {
        HWND made = make_window(title, class_name, parent);
        EXPECT_NE(made, nullptr);
        windows_.push_back(made);
        return made;
    }

    // The peer's reports of one kind, as text.
    std::vector<std::string> reports(ULONG_PTR kind) {
        std::vector<std::string> texts;
        // A peer puts the kind of report into dwData, which the procedure stores as the tag.
        for (const auto& r : recorder().matching([&](const Received& r) {
                 return r.window == report_ && r.message == WM_COPYDATA && r.tag == kind;
             }))
            texts.push_back(r.data);
        return texts;
    }

    // Starts an echo window in a peer and gives its HWND once it reported.
    HWND start_echo(std::unique_ptr<Peer>& peer, const std::string& title) {
        // Counting first keeps the ready report of an earlier peer from being taken for the new
        // one. With one report already there, the wait ends at two, and the last one holds the new
        // window's handle as a decimal number. Null means that no report came in time.
        std::size_t before = reports(kReady).size();
        peer = std::make_unique<Peer>(std::vector<std::string>{"echo-window", title, "report"});
        if (!pump_until([&] { return reports(kReady).size() > before; })) return nullptr;
        return reinterpret_cast<HWND>(std::stoull(reports(kReady).back()));
    }

    // Runs the peer to its end while this thread answers its messages.
    DWORD run_peer(const std::vector<std::string>& arguments) {
        Peer peer(arguments);
        // The peer may be sending to a window of this thread and waiting for the answer, so a
        // blocking wait here would leave both sides stuck until a bound ran out.
        EXPECT_TRUE(pump_until([&] { return peer.ended(); }));
        // The code is read before the Peer goes out of scope and its destructor closes the handle.
        return peer.exit_code();
    }

    HWND report_ = nullptr;
    std::vector<HWND> windows_;
};

// ---- Within the process -------------------------------------------------------

TEST_F(WindowTest, SendAndPostWithinTheProcess) {
    HWND here = window("here");
    // The procedure answers wParam * 10 + lParam, here 4 * 10 + 2; the worker's window below gives
    // 7 * 10 + 3.
    EXPECT_EQ(SendMessage(here, WM_USER + 1, 4, 2), 42) << "called at once on its own thread";
    EXPECT_EQ(recorder().count(here, WM_USER + 1), 1u);

    Worker worker("there");
    ASSERT_NE(worker.window(), nullptr);
    EXPECT_EQ(SendMessage(worker.window(), WM_USER + 2, 7, 3), 73) << "run on the worker's thread";
    ASSERT_TRUE(PostMessage(worker.window(), WM_APP + 5, 1, 2));
    // A post returns before the message is handled, unlike the sends above, so its arrival has to
    // be waited for.
    EXPECT_TRUE(recorder().wait_for(worker.window(), WM_APP + 5));

    // WM_COPYDATA carries a pointer into the sender's memory, and a post gives the sender no sign
    // of when that memory is no longer needed.
    EXPECT_FALSE(PostMessage(worker.window(), WM_COPYDATA, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
}

TEST_F(WindowTest, SendFailsWhenTheReceiverIsSilentOrGone) {
    // A thread with a window that does not look at its messages.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> silent{nullptr};
    HANDLE thread = quor::win::start_thread("silent", [&] {
        silent = make_window("silent");
        WaitForSingleObject(release, INFINITE);
        return DWORD{0};
    });
    ASSERT_TRUE(wait_until([&] { return silent.load() != nullptr; }));
    DWORD_PTR result = 0;
    auto start = Clock::now();
    // The window exists but its thread is stuck on the event and never takes the message, so the
    // full 100 ms pass.
    EXPECT_EQ(SendMessageTimeout(silent, WM_USER, 0, 0, SMTO_NORMAL, 100, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_GE(Clock::now() - start, 100ms);

    // Its thread ends while a send waits: the send fails, long before its bound.
    std::thread ender([&] { SetEvent(release); });
    // The thread may end before the send starts or while it waits. Both give the same error, so
    // the test does not depend on which comes first.
    start = Clock::now();
    EXPECT_EQ(SendMessageTimeout(silent, WM_USER, 0, 0, SMTO_NORMAL, 8000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_LT(Clock::now() - start, 5s);
    ender.join();
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(release);

    // A null handle, a small number with nothing in its upper 32 bits, and one with a large number
    // there.
    for (HWND bogus : {HWND(nullptr), reinterpret_cast<HWND>(std::uintptr_t{0x1234}),
                       reinterpret_cast<HWND>((std::uintptr_t{0x3FFFFF} << 32) | 1)}) {
        // Cleared so that an error left by the round before cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(SendMessage(bogus, WM_USER, 0, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        // For a post, a null window means the caller's own queue and would succeed, so another
        // bogus value takes its place.
        EXPECT_FALSE(PostMessage(bogus == nullptr ? HWND(std::uintptr_t{0x1234}) : bogus, WM_USER, 0, 0));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    }
}

TEST_F(WindowTest, ThreadMessageLoopWithoutWindows) {
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<UINT> seen;
    DWORD id = 0;
    HANDLE thread = quor::win::start_thread("loop", [&] {
        MSG message;
        // This has to happen before the event is set. The posts below address the thread by id and
        // would fail if it had no queue yet.
        PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
        SetEvent(ready);
        BOOL got;
        while ((got = GetMessage(&message, nullptr, 0, 0)) > 0) {
            EXPECT_EQ(message.hwnd, nullptr);
            seen.push_back(message.message);
        }
        // When the loop ends, the message still holds WM_QUIT, so the 9 posted with it becomes the
        // exit code.
        return static_cast<DWORD>(message.wParam);
    }, &id);
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(PostThreadMessage(id, WM_USER + 1, 0, 0));
    EXPECT_TRUE(PostThreadMessage(id, WM_APP, 0, 0));
    EXPECT_TRUE(PostThreadMessage(id, WM_QUIT, 9, 0));
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 9u);
    // The thread has ended, so its list can be read here without a lock.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_APP}));
    CloseHandle(thread);
    CloseHandle(ready);
}

TEST_F(WindowTest, QuitComesAfterWhatWasPostedBefore) {
    PostMessage(nullptr, WM_USER, 0, 0);
    // The quit is held back until the queue has no other posted messages. WM_USER + 1 is posted
    // after it and still comes out first.
    PostQuitMessage(5);
    PostMessage(nullptr, WM_USER + 1, 0, 0);
    MSG message;
    ASSERT_GT(GetMessage(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_GT(GetMessage(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_USER + 1);
    // Zero is how GetMessage reports WM_QUIT. Taking it here also keeps it out of the queue of the
    // next test, which runs on the same thread.
    EXPECT_EQ(GetMessage(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 5u);
}

TEST_F(WindowTest, PeekAndFilters) {
    HWND first = window("first");
    HWND second = window("second");
    PostMessage(first, WM_USER + 1, 0, 0);
    PostMessage(second, WM_USER + 2, 0, 0);
    PostMessage(nullptr, WM_USER + 3, 0, 0);
    MSG message;
    // Left in the queue, so the same message can be found again by the range filter further down.
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessage(&message, second, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 2u);
    // A window of -1 selects messages posted to the thread itself, skipping the one for the first
    // window that is still ahead of it.
    ASSERT_TRUE(PeekMessage(&message, reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 3u) << "thread messages only";
    EXPECT_FALSE(PeekMessage(&message, nullptr, WM_APP, WM_APP + 10, PM_REMOVE));
    // Both ends of the range are included: WM_USER + 1 is the upper bound and is still found.
    ASSERT_TRUE(PeekMessage(&message, nullptr, WM_USER, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(message.hwnd, first);
    // The answer is 0 * 10 + 0, the same as for a message nobody handled, so the count below is
    // what shows that the procedure ran.
    EXPECT_EQ(DispatchMessage(&message), 0);
    EXPECT_EQ(recorder().count(first, WM_USER + 1), 1u);
    EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));

    // An error gives -1, not 0, which is why the message loops here test for more than zero.
    EXPECT_EQ(GetMessage(&message, reinterpret_cast<HWND>(std::uintptr_t{0x1234}), 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(TranslateMessage(&message));
}

std::atomic<int> g_timer_calls{0};
void CALLBACK count_timer(HWND, UINT, UINT_PTR, DWORD) { ++g_timer_calls; }

TEST_F(WindowTest, TimersOnTheOwningThread) {
    HWND here = window("timed");
    ASSERT_EQ(SetTimer(here, 7, 20, nullptr), 7u);
    MSG message;
    auto start = Clock::now();
    ASSERT_GT(GetMessage(&message, here, 0, 0), 0);
    EXPECT_GE(Clock::now() - start, 15ms);
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_EQ(message.wParam, 7u);
    DispatchMessage(&message);
    // A timer without a callback goes to the window's procedure when its message is dispatched.
    EXPECT_EQ(recorder().count(here, WM_TIMER), 1u);
    EXPECT_TRUE(KillTimer(here, 7));
    EXPECT_FALSE(KillTimer(here, 7));

    g_timer_calls = 0;
    // Without a window, the id passed in is not kept. The call returns a new one, which the
    // message carries and KillTimer needs.
    UINT_PTR id = SetTimer(nullptr, 0, 10, count_timer);
    ASSERT_NE(id, 0u);
    ASSERT_GT(GetMessage(&message, nullptr, WM_TIMER, WM_TIMER), 0);
    EXPECT_EQ(message.wParam, id);
    DispatchMessage(&message);
    // The callback runs in DispatchMessage; getting the message alone does not call it.
    EXPECT_EQ(g_timer_calls, 1);
    KillTimer(nullptr, id);

    // A WM_TIMER that did not come from a timer here never runs the code it names.
    MSG forged{here, WM_TIMER, 99, reinterpret_cast<LPARAM>(&count_timer), 0, {}};
    // No timer with id 99 was set, so the function address in lParam must be ignored and the count
    // stays at 1.
    DispatchMessage(&forged);
    EXPECT_EQ(g_timer_calls, 1);
}

TEST_F(WindowTest, CreateDestroyAndClose) {
    int parameter = 0;
    HWND made = make_window("made", kTestClass, nullptr, &parameter);
    // WM_CREATE is sent before the creating call returns, and it already carries the final handle,
    // so it can be looked up afterwards.
    auto created = recorder().matching([&](const Received& r) { return r.window == made && r.message == WM_CREATE; });
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].create_parameter, &parameter);
    EXPECT_EQ(FindWindowA(kTestClass, "made"), made);

    bool destroyed_elsewhere = true;
    // Joined at once, so the flag is written before it is read.
    std::thread([&] { destroyed_elsewhere = DestroyWindow(made); }).join();
    EXPECT_FALSE(destroyed_elsewhere) << "only the owner thread may";
    ASSERT_TRUE(DestroyWindow(made));
    EXPECT_EQ(recorder().count(made, WM_DESTROY), 1u);
    EXPECT_EQ(FindWindowA(kTestClass, "made"), nullptr);
    EXPECT_FALSE(DestroyWindow(made));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    // Not made through window(), because the default handling of WM_CLOSE destroys it during the
    // test.
    HWND closing = make_window("closing");
    PostMessage(closing, WM_CLOSE, 0, 0);
    EXPECT_TRUE(pump_until([&] { return recorder().count(closing, WM_DESTROY) == 1; }));

    WNDCLASSA again{};
    again.lpfnWndProc = recording_procedure;
    // Class names compare without case, so this collides with the fixture's class.
    again.lpszClassName = "quortestwindow";
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(make_window("x", "NoSuchClass"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // One live window is enough to hold the class. TearDown destroys it and can then unregister
    // the class.
    window("keeps the class");
    EXPECT_FALSE(UnregisterClassA(kTestClass, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);

    // A class named by its atom.
    WNDCLASSW wide{};
    wide.lpfnWndProc = recording_procedure;
    wide.lpszClassName = u"QuorWide";
    ATOM atom = RegisterClassW(&wide);
    ASSERT_NE(atom, 0);
    // The atom is passed in place of the name, as a small number cast to a pointer.
    HWND by_atom = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(std::uintptr_t{atom}), u"atom \u00B5", 0, 0, 0, 0, 0,
                                   nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(by_atom, nullptr);
    EXPECT_EQ(FindWindowW(u"quorwide", u"ATOM \u00B5"), by_atom);
    DestroyWindow(by_atom);
    // The fixture unregisters only its own two classes, so this one has to go here, after its
    // window.
    EXPECT_TRUE(UnregisterClassW(u"QuorWide", nullptr));
}

// ---- Across processes -----------------------------------------------------------

TEST_F(WindowTest, FindWindowAcrossProcesses) {
    HWND here = window("Local Title");
    HWND hidden = window("Hidden", kTestClass, HWND_MESSAGE);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(FindWindowA("QUORTESTWINDOW", "local title"), here);
    // A null class matches windows of any class, and a null title works the same way for titles.
    EXPECT_EQ(FindWindowA(nullptr, "Local Title"), here);
    EXPECT_EQ(FindWindowA(kTestClass, "Hidden"), nullptr) << "message-only windows are not found";

    std::unique_ptr<Peer> peer;
    HWND echo = start_echo(peer, "Peer Title");
    ASSERT_NE(echo, nullptr);
    // The upper half of the handle is not this process's id, so the window found belongs to the
    // peer.
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(echo) >> 32, GetCurrentProcessId());
    EXPECT_EQ(FindWindowA(kEchoClass, "peer title"), echo);
    EXPECT_EQ(FindWindowW(nullptr, u"Peer Title"), echo);
    EXPECT_EQ(FindWindowA(kEchoClass, "Other Title"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(WindowTest, CopyDataFromThisProcessReachesAWindowInAnother) {
    std::unique_ptr<Peer> peer;
    HWND echo = start_echo(peer, "echo");
    ASSERT_NE(echo, nullptr);
    // The length is given because the text has a zero inside: 6 letters, the zero and 11 more
    // characters make 18. A plain C string would stop after "record".
    const std::string text("record\0with a zero", 18);
    COPYDATASTRUCT record{41, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    EXPECT_EQ(SendMessage(echo, WM_COPYDATA, reinterpret_cast<WPARAM>(report_), reinterpret_cast<LPARAM>(&record)), 42);
    // The peer reported the record while this thread waited for its answer.
    EXPECT_EQ(reports(kCopyData), std::vector<std::string>{"41 " + text});

    // The text holds only 18 bytes, so the size must be refused before lpData is read; copying the
    // stated number of bytes would run past its end.
    COPYDATASTRUCT too_large{1, quor::win::kCopyDataLimit + 1, const_cast<char*>(text.data())};
    EXPECT_EQ(SendMessage(echo, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&too_large)), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SendMessage(echo, WM_COPYDATA, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WindowTest, CopyDataFromAnotherProcessReachesAWindowHere) {
    HWND receiver = window("Receiver");
    // In the datagram, just past it (in a memory file), and at the limit.
    for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{48 * 1024 + 1},
                             std::size_t{quor::win::kCopyDataLimit}}) {
        // Leaves only this round's message in the recorder, so that exactly one is expected.
        recorder().clear();
        EXPECT_EQ(run_peer({"send-copydata", kTestClass, "Receiver", "7", std::to_string(size)}), 0u) << size;
        auto got = recorder().matching([&](const Received& r) { return r.window == receiver && r.message == WM_COPYDATA; });
        ASSERT_EQ(got.size(), 1u) << size;
        EXPECT_EQ(got[0].tag, 7u);
        // Has to stop the test on a mismatch, since the loop below reads size bytes from the data.
        ASSERT_EQ(got[0].data.size(), size);
        bool intact = true;
        // The expected value depends on the position, so the content is checked byte by byte and
        // not just by its length.
        for (std::size_t i = 0; i < size; ++i) intact = intact && static_cast<BYTE>(got[0].data[i]) == pattern_byte(i);
        EXPECT_TRUE(intact) << size;
    }
}

TEST_F(WindowTest, BroadcastReachesEveryWindow) {
    const UINT message = RegisterWindowMessageA("QuorTest.Broadcast");
    ASSERT_GE(message, 0xC000u);
    HWND here = window("here");
    HWND hidden = window("hidden", kTestClass, HWND_MESSAGE);
    Worker worker("worker");
    std::unique_ptr<Peer> peer;
    ASSERT_NE(start_echo(peer, "echo"), nullptr);
    // A peer reports a message as its number, wParam and lParam, separated by spaces.
    const std::string peer_saw = std::to_string(message) + " 5 6";

    DWORD recipients = BSM_APPLICATIONS;
    EXPECT_GT(BroadcastSystemMessage(0, &recipients, message, 5, 6), 0);
    // Sent: every window has answered when the call returns.
    EXPECT_EQ(recorder().count(here, message), 1u);
    EXPECT_EQ(recorder().count(report_, message), 1u);
    EXPECT_EQ(recorder().count(worker.window(), message), 1u);
    // A message-only window is left out of broadcasts, just as FindWindow does not find it.
    EXPECT_EQ(recorder().count(hidden, message), 0u);
    EXPECT_EQ(reports(kMessage), std::vector<std::string>{peer_saw});

    // Posted.
    ASSERT_TRUE(PostMessage(HWND_BROADCAST, message, 5, 6));
    // Two of each: the one sent above and the one posted now. The posts to this thread's windows,
    // and the peer's report, arrive only while it pumps.
    EXPECT_TRUE(pump_until([&] {
        return recorder().count(here, message) == 2 && recorder().count(worker.window(), message) == 2 &&
               reports(kMessage).size() == 2;
    }));

    // One window refusing a query refuses the broadcast.
    g_deny_message = message;
    g_denying_window = worker.window();
    // Zero means that a window refused. The window that does so is on another thread, so its
    // answer has to travel back to this one.
    EXPECT_EQ(BroadcastSystemMessage(BSF_QUERY, nullptr, message, 5, 6), 0);
    g_denying_window = nullptr;
    EXPECT_GT(BroadcastSystemMessage(BSF_QUERY, nullptr, message, 5, 6), 0);

    // Other processes only.
    std::size_t here_before = recorder().count(here, message);
    EXPECT_GT(BroadcastSystemMessage(BSF_IGNORECURRENTTASK, nullptr, message, 5, 6), 0);
    EXPECT_EQ(recorder().count(here, message), here_before);
    // One sent, one posted, two queries and this last one. The peer also got the query that the
    // worker refused.
    EXPECT_EQ(reports(kMessage).size(), 5u);
}

TEST_F(WindowTest, RegisteredMessageHasOneNumberAcrossProcesses) {
    const UINT first = RegisterWindowMessageA("QuorTest.First");
    ASSERT_GE(first, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(u"quortest.first"), first) << "names compare without case";
    // The last argument is the number this process got. A dash stands there when no number is
    // known beforehand.
    EXPECT_EQ(run_peer({"register-message", "QUORTEST.FIRST", std::to_string(first)}), 0u);
    // A name the other process registers first.
    EXPECT_EQ(run_peer({"register-message", "QuorTest.Second", "-"}), 0u);
    const UINT second = RegisterWindowMessageA("QuorTest.Second");
    // Numbers are given out in order across processes: the peer's new name took the one after
    // first, and this process finds it in the shared table.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(run_peer({"register-message", "QuorTest.Second", std::to_string(second)}), 0u);

    // A damaged line and a line cut short are skipped; what was there stays.
    {
        // The second piece has no line end, so the next registration finds a table that stops in
        // the middle of a line.
        std::ofstream table(root_ / "run" / "window-messages", std::ios::app);
        table << "not a line\nC0";
    }
    EXPECT_EQ(run_peer({"register-message", "QuorTest.First", std::to_string(first)}), 0u);
    // The damaged lines use up no number: the third name gets the one right after the second.
    EXPECT_EQ(run_peer({"register-message", "QuorTest.Third", std::to_string(second + 1)}), 0u);
    EXPECT_EQ(RegisterWindowMessageA("QuorTest.Third"), second + 1);

    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    // A name of 256 characters is too long and gives 0, as the empty name does.
    EXPECT_EQ(RegisterWindowMessageA(std::string(256, 'x').c_str()), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WindowTest, PowerEventFromTheToolReachesListeningWindows) {
    HWND listener = window("listener");
    std::unique_ptr<Peer> peer;
    ASSERT_NE(start_echo(peer, "echo"), nullptr);
    // The tool takes a decimal number, a hexadecimal one or the constant's name; 0x12 is 18, for
    // instance.
    struct Case {
        const char* argument;
        WPARAM code;
    } cases[] = {
        {"4", PBT_APMSUSPEND},
        {"PBT_APMRESUMECRITICAL", PBT_APMRESUMECRITICAL},
        {"7", PBT_APMRESUMESUSPEND},
        {"0x12", PBT_APMRESUMEAUTOMATIC},
        {"PBT_APMPOWERSTATUSCHANGE", PBT_APMPOWERSTATUSCHANGE},
    };
    for (const auto& c : cases) {
        recorder().clear();
        HANDLE tool = quor::win::start_process(QUOR_POWER_EVENT_TOOL, {c.argument});
        ASSERT_NE(tool, nullptr);
        // The tool sends; it ends once every window has answered.
        ASSERT_TRUE(pump_until([&] { return WaitForSingleObject(tool, 0) == WAIT_OBJECT_0; })) << c.argument;
        // Starts at a value other than 0, so a failed query cannot look like success.
        DWORD code = 99;
        GetExitCodeProcess(tool, &code);
        CloseHandle(tool);
        EXPECT_EQ(code, 0u) << c.argument;
        auto got = recorder().matching(
            [&](const Received& r) { return r.window == listener && r.message == WM_POWERBROADCAST; });
        ASSERT_EQ(got.size(), 1u) << c.argument;
        EXPECT_EQ(got[0].wparam, c.code);
        // The echo window in the other process got the event too. For 0x12 its report reads "536
        // 18 0".
        EXPECT_EQ(reports(kMessage),
                  std::vector<std::string>{std::to_string(WM_POWERBROADCAST) + " " + std::to_string(c.code) + " 0"});
    }

    // A window may refuse a query to suspend; an unknown code is refused by the tool.
    g_deny_message = WM_POWERBROADCAST;
    g_denying_window = listener;
    EXPECT_FALSE(quor::win::raise_power_event(PBT_APMQUERYSUSPEND));
    // The listener still answers with a refusal, but only a query takes that answer into account.
    EXPECT_TRUE(quor::win::raise_power_event(PBT_APMSUSPEND)) << "not a query";
    HANDLE bad = quor::win::start_process(QUOR_POWER_EVENT_TOOL, {"PBT_NOTHING"});
    // This wait does not pump, so it relies on the tool ending without sending to this thread's
    // windows.
    ASSERT_EQ(WaitForSingleObject(bad, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(bad, &code);
    CloseHandle(bad);
    EXPECT_EQ(code, 2u);
    EXPECT_FALSE(quor::win::raise_power_event(0x99));
    EXPECT_EQ(quor::win::power_event_code("0x13"), std::nullopt);
    EXPECT_EQ(quor::win::power_event_code("PBT_POWERSETTINGCHANGE"), PBT_POWERSETTINGCHANGE);
}

TEST_F(WindowTest, SendToAProcessThatDiesFailsAtOnce) {
    // The fixture's report window learns the handle in the same way as with an echo window, but
    // this test needs the peer itself in order to end it.
    std::unique_ptr<Peer> peer = std::make_unique<Peer>(std::vector<std::string>{"hang-window", "hung", "report"});
    ASSERT_TRUE(pump_until([&] { return !reports(kReady).empty(); }));
    HWND hung = reinterpret_cast<HWND>(std::stoull(reports(kReady).back()));
    // The kill may come before or during the send; either way the send has to fail long before its
    // 8 seconds are over.
    std::thread killer([&] { TerminateProcess(peer->handle(), 1); });
    auto start = Clock::now();
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeout(hung, WM_USER, 0, 0, SMTO_NORMAL, 8000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_LT(Clock::now() - start, 5s);
    killer.join();
    // Once the process has ended, later sends and posts have to fail as well, not just the one
    // that was waiting.
    WaitForSingleObject(peer->handle(), 10000);
    EXPECT_EQ(SendMessage(hung, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessage(hung, WM_USER, 0, 0));
}

// ---- What comes in from outside -------------------------------------------------

TEST_F(WindowTest, MessagesFromAnotherUserAreDropped) {
    // Only root can switch to another user id, so the test is skipped for everyone else.
    if (::geteuid() != 0) GTEST_SKIP() << "needs to become another user";
    HWND target = window("target");
    // The peer's post itself succeeds. The message is dropped on the receiving side, where only
    // the trace shows it.
    EXPECT_EQ(run_peer({"post-as-user", std::to_string(reinterpret_cast<std::uintptr_t>(target)), "65534"}), 0u);
    // Waiting for the trace comes first. Without it, the empty queue below could just mean that
    // the message had not arrived yet.
    EXPECT_TRUE(quor::win::wait_for_trace("dropped a message from user 65534", 10000));
    MSG message;
    EXPECT_FALSE(PeekMessage(&message, target, 0, 0, PM_REMOVE));
    EXPECT_EQ(recorder().count(target, WM_USER), 0u);
}

TEST_F(WindowTest, MalformedDatagramsAreDropped) {
    auto bus = quor::win::bus::Bus::current([](quor::win::bus::Datagram, const quor::win::bus::Sender&) {});
    ASSERT_NE(bus, nullptr);
    // A bare socket sends bytes straight to the bus, past the encoder, which would not produce
    // such datagrams.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", bus->address().c_str());
    quor::win::bus::Datagram datagram;
    datagram.window = reinterpret_cast<std::uintptr_t>(report_);
    datagram.message = WM_USER;
    auto good = quor::win::bus::encode(datagram).bytes;
    // Apart from the three-byte one, the bad datagrams start from the good one and differ in a
    // single respect, so each reaches a different check.
    std::vector<std::vector<BYTE>> bad = {
        {1, 2, 3},
        std::vector<BYTE>(good.begin(), good.end() - 1),  // shorter than its header says
        good,
        good,
    };
    bad[2][0] ^= 0xFF;     // magic
    bad[3][4] = 0x7F;      // kind
    for (const auto& bytes : bad) {
        ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
                  static_cast<ssize_t>(bytes.size()));
    }
    // A good one after them still arrives: the bus kept reading.
    ::sendto(fd, good.data(), good.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The good datagram was sent last on the same socket, so once it has been handled, the bad
    // ones before it have been read and traced.
    EXPECT_TRUE(pump_until([&] { return recorder().count(report_, WM_USER) == 1; }));
    ::close(fd);
    std::size_t dropped = 0;
    for (const auto& line : quor::win::trace_lines()) dropped += line.find("dropped a message malformed") != std::string::npos;
    // One line for each bad datagram. The fixture empties the trace before the test, so none are
    // left from earlier.
    EXPECT_EQ(dropped, 4u);
}

TEST_F(WindowTest, StaleSocketsOfDeadProcessesAreRemoved) {
    const auto stale = root_ / "run" / "bus-4000000-0badf00d.sock";
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale.c_str());
    // Binding creates the socket file, and closing the descriptor does not remove it. The run
    // folder already exists because the fixture has made a window.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the file stays, with no one behind it
    ASSERT_TRUE(std::filesystem::exists(stale));
    // The search goes through the sockets in the run folder; it finds no window and removes the
    // one that nobody reads.
    EXPECT_EQ(FindWindowA(kTestClass, "nobody has this title"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(stale));
}

// The bus sockets in the run folder.
std::set<std::string> bus_sockets(const std::filesystem::path& root) {
    // A set, because the order of a directory listing is not fixed and the results are compared as
    // a whole.
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(root / "run"))
        if (entry.path().filename().string().starts_with("bus-")) found.insert(entry.path().filename());
    return found;
}

TEST_F(WindowTest, AProcessThatEndsTakesItsSocketAlong) {
    EXPECT_EQ(FindWindowA(kTestClass, "nobody has this title"), nullptr);  // this process's bus
    const std::set<std::string> before = bus_sockets(root_);
    // The root is new for this test, so this process's own socket is the only one there.
    ASSERT_EQ(before.size(), 1u);
    // The peer makes a bus of its own to look for the window, finds none and ends.
    EXPECT_NE(run_peer({"send-copydata", kTestClass, "nobody has this title", "7", "1"}), 0u);
    // The same set again means that the peer's socket is gone and that its end did not take this
    // process's socket with it.
    EXPECT_EQ(bus_sockets(root_), before);
}

}  // namespace
