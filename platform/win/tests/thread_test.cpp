/*
 * Checks threads started through the Win32 calls and through start_thread: exit codes, suspension,
 * names and pseudo handles. Events hold a worker at a known point so that its running state can be
 * looked at without a race. A wait on the thread handle comes before the results of a body are
 * read, since the bodies write straight into the test's local variables. For the same reason a
 * thread has to end before those variables go out of scope.
 */
#include "platform/win/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/win/winerror.h"

namespace {

DWORD record_id(LPVOID parameter) {
    *static_cast<DWORD*>(parameter) = GetCurrentThreadId();
    return 42;
}

TEST(ThreadTest, CreateThreadRunsWithItsParameterAndExitCode) {
    DWORD seen_id = 0, id = 0;
    HANDLE thread = CreateThread(nullptr, 0, record_id, &seen_id, 0, &id);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(seen_id, id);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
    EXPECT_TRUE(CloseHandle(thread));
    // The exit code outlives the thread but not the handle: once that is closed, there is nothing
    // left to ask.
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ThreadTest, StillActiveUntilTheBodyReturns) {
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = quor::win::start_thread("worker", [&] {
        WaitForSingleObject(go, INFINITE);
        return DWORD{7};
    });
    // The worker is held by the event, so its code cannot be 7 yet and a wait of zero has to time
    // out.
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    SetEvent(go);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
    CloseHandle(go);
}

TEST(ThreadTest, SuspendedThreadWaitsForResume) {
    std::atomic<bool> ran{false};
    struct Context {
        std::atomic<bool>* ran;
    } context{&ran};
    DWORD id = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) {
            *static_cast<Context*>(p)->ran = true;
            return DWORD{0};
        },
        &context, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u) << "the id is known before the thread runs";
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    EXPECT_FALSE(ran);
    // The return value is the suspend count before the call: 1 for a thread created suspended, 0
    // once it has been resumed. On the closed handle below it is -1 as a DWORD.
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);
    EXPECT_EQ(ResumeThread(thread), static_cast<DWORD>(-1));
}

// The kernel keeps 15 bytes, cut where a character starts; traces get the whole name.
TEST(ThreadTest, FullNamesForTracesShortNamesForTheKernel) {
    // The second name is cut to its first 15 bytes. In the third, 14 letters and a two-byte
    // character make 16 bytes, so the cut falls back to 14.
    struct Case {
        std::string name;
        std::string kernel;
    } cases[] = {
        {"short", "short"},
        {"message-pump-of-the-chassis", "message-pump-of"},
        {"abcdefghijklmn\xC2\xB5", "abcdefghijklmn"},  // the micro sign would straddle byte 15
    };
    for (const auto& c : cases) {
        std::string full, kernel;
        DWORD id = 0;
        HANDLE thread = quor::win::start_thread(c.name, [&] {
            // Both names are read inside the body, because the full name is forgotten when the
            // thread ends and pthread_self has to mean this thread.
            full = quor::win::thread_name(GetCurrentThreadId());
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            kernel = buffer;
            return DWORD{0};
        }, &id);
        ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
        CloseHandle(thread);
        EXPECT_EQ(full, c.name);
        EXPECT_EQ(kernel, c.kernel);
        EXPECT_EQ(quor::win::thread_name(id), "") << "forgotten when the thread ended";
    }
}

TEST(ThreadTest, NamesAThreadById) {
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = quor::win::start_thread("before", [&] { return WaitForSingleObject(go, INFINITE); }, &id);
    EXPECT_EQ(quor::win::thread_name(id), "before");
    EXPECT_TRUE(quor::win::set_thread_name(id, "after-renaming-it"));
    EXPECT_EQ(quor::win::thread_name(id), "after-renaming-it");
    EXPECT_FALSE(quor::win::set_thread_name(0x7FFFFFF0u, "nobody"));
    SetEvent(go);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    CloseHandle(go);

    // A thread this layer did not start names itself.
    std::string seen;
    std::thread([&] {
        // An id of -1 means the calling thread; the name is then found under its real id.
        quor::win::set_thread_name(static_cast<DWORD>(-1), "foreign");
        seen = quor::win::thread_name(GetCurrentThreadId());
    }).join();
    EXPECT_EQ(seen, "foreign");
}

TEST(ThreadTest, PseudoHandlesStandForTheCaller) {
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
    EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(::gettid()));
    // A thread or process is signalled only when it has ended, and the caller is still running.
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
