#include "platform/win/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/win/process.h"
#include "platform/win/tests/temp_root.h"
#include "platform/win/thread.h"
#include "platform/win/winerror.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quor::win::testing::TempRootTest;
using quor::win::testing::wait_until;

class SyncTest : public TempRootTest {};

// Closes a handle at the end of a scope.
struct Handle {
    HANDLE value;
    explicit Handle(HANDLE h) : value(h) {}
    Handle(const Handle&) = delete;
    ~Handle() {
        if (value != nullptr) CloseHandle(value);
    }
    operator HANDLE() const { return value; }
};

TEST_F(SyncTest, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    {
        quor::win::CriticalSectionLock outer(section);
        quor::win::CriticalSectionLock inner(section);
        BOOL other_entered = TRUE;
        std::thread([&] { other_entered = TryEnterCriticalSection(&section); }).join();
        EXPECT_FALSE(other_entered);
    }
    BOOL entered_after = FALSE;
    std::thread([&] {
        entered_after = TryEnterCriticalSection(&section);
        if (entered_after) LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(entered_after);
    DeleteCriticalSection(&section);
}

// Threads that enter a section twice each time and bump a plain counter in
// it: every increment survives, and a thread that sleeps for the section
// is woken when it is left (a lost wake-up would hang the test).
TEST_F(SyncTest, CriticalSectionUnderContentionLosesNoUpdateAndNoWake) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                quor::win::CriticalSectionLock outer(section);
                quor::win::CriticalSectionLock inner(section);
                ++counter;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    // A leave by a thread that does not hold it leaves the section as it was.
    EnterCriticalSection(&section);
    std::thread([&] { LeaveCriticalSection(&section); }).join();
    BOOL other_entered = TRUE;
    std::thread([&] { other_entered = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(other_entered);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
}

// An auto-reset event set once is taken once, whether the taker finds it
// set without waiting (a poll, or a wait that finds it at once) or waits
// for it under the wait lock: each set is handed on only after its take, so
// a set taken twice shows as more takes than sets.
TEST_F(SyncTest, AnAutoResetEventIsTakenOnceBySetWhetherFoundAtOnceOrWaitedFor) {
    constexpr int kSets = 3000;
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle taken(CreateSemaphoreA(nullptr, 0, kSets * 4, nullptr));
    std::atomic<int> takes{0};
    std::atomic<bool> running{true};
    std::vector<std::thread> takers;
    for (DWORD timeout : {0u, 0u, 20u, 20u}) {
        takers.emplace_back([&, timeout] {
            while (running) {
                if (WaitForSingleObject(event, timeout) != WAIT_OBJECT_0) continue;
                ++takes;
                ReleaseSemaphore(taken, 1, nullptr);
            }
        });
    }
    int handed = 0;
    for (int i = 0; i < kSets; ++i) {
        SetEvent(event);
        if (WaitForSingleObject(taken, 5000) == WAIT_OBJECT_0) ++handed;
    }
    running = false;
    for (auto& taker : takers) taker.join();
    EXPECT_EQ(handed, kSets);
    EXPECT_EQ(takes, kSets);
}

// Waiters on one event, released by one SetEvent: an auto-reset event lets
// exactly one through, a manual-reset event every one; the others time out.
// A waiter that comes late changes nothing: the event stays set for it.
TEST_F(SyncTest, SetEventReleasesOneOrAllWaiters) {
    struct Case {
        BOOL manual_reset;
        int released;
    } cases[] = {{FALSE, 1}, {TRUE, 3}};
    constexpr int kWaiters = 3;
    for (const auto& c : cases) {
        Handle event(CreateEventA(nullptr, c.manual_reset, FALSE, nullptr));
        Handle started(CreateSemaphoreA(nullptr, 0, kWaiters, nullptr));
        std::atomic<int> released{0}, timed_out{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < kWaiters; ++i) {
            waiters.emplace_back([&] {
                ReleaseSemaphore(started, 1, nullptr);
                DWORD result = WaitForSingleObject(event, 1500);
                (result == WAIT_OBJECT_0 ? released : timed_out)++;
            });
        }
        for (int i = 0; i < kWaiters; ++i) ASSERT_EQ(WaitForSingleObject(started, 5000), WAIT_OBJECT_0);
        ASSERT_TRUE(SetEvent(event));
        for (auto& waiter : waiters) waiter.join();
        EXPECT_EQ(released, c.released) << "manual reset " << c.manual_reset;
        EXPECT_EQ(timed_out, kWaiters - c.released);
        // The auto-reset event was reset by the waiter it let through.
        EXPECT_EQ(WaitForSingleObject(event, 0), c.manual_reset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    }
}

// An event signal changes the event its handle names, wakes a waiter on that
// handle, and outlives the handle; one over a handle that names no event is
// empty and does nothing.
TEST_F(SyncTest, EventSignalChangesTheEventItKeeps) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const quor::win::EventSignal signal(event);
    ASSERT_TRUE(signal);
    std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0); });
    signal.set(true);
    waiter.join();
    signal.set(false);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(CloseHandle(event));
    signal.set(true);  // the object lives on without its handle

    Handle semaphore(CreateSemaphoreA(nullptr, 0, 1, nullptr));
    const quor::win::EventSignal not_an_event(semaphore);
    EXPECT_FALSE(not_an_event);
    not_an_event.set(true);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(quor::win::EventSignal(nullptr));
}

// Events are set and reset without the wait lock while no wait looks at
// them. Two threads hand a turn back and forth with auto-reset events, so
// that each set races the other's wait: a set that misses a wait just
// starting would leave it to time out. Meanwhile a third thread moves a
// signal between two manual-reset events through a state where neither is
// set, never both: a wait for both that sees them at two instants would
// take them.
TEST_F(SyncTest, EventsChangedWhileWaitsStartLoseNoWakeAndNoInstant) {
    constexpr int kRounds = 3000;
    Handle ping(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle pong(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> missed{0};
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (WaitForSingleObject(ping, 5000) != WAIT_OBJECT_0) ++missed;
            SetEvent(pong);
        }
    });
    Handle a(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    Handle b(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> moving{true};
    std::thread mover([&] {
        while (moving) {
            ResetEvent(a);
            SetEvent(b);
            ResetEvent(b);
            SetEvent(a);
        }
    });
    HANDLE both[] = {a, b};
    int taken_both = 0;
    for (int i = 0; i < kRounds; ++i) {
        SetEvent(ping);
        if (WaitForSingleObject(pong, 5000) != WAIT_OBJECT_0) ++missed;
        if (WaitForMultipleObjects(2, both, TRUE, 0) == WAIT_OBJECT_0) ++taken_both;
    }
    other.join();
    moving = false;
    mover.join();
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(taken_both, 0);
}

TEST_F(SyncTest, WaitAnyGivesTheLowestSignalledIndex) {
    Handle events[] = {Handle(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
                       Handle(CreateEventA(nullptr, TRUE, TRUE, nullptr)),
                       Handle(CreateEventA(nullptr, TRUE, TRUE, nullptr))};
    HANDLE handles[] = {events[0], events[1], events[2]};
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    ResetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 2);
}

TEST_F(SyncTest, WaitAllTakesEveryObjectAtOnceOrNone) {
    Handle a(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle b(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    Handle semaphore(CreateSemaphoreA(nullptr, 1, 1, nullptr));
    HANDLE handles[] = {a, b, semaphore};
    // One object missing: nothing is taken, not even the signalled ones.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // b was still set; this took it
    SetEvent(b);
    // The last object arrives while a thread waits for all three.
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] { result = WaitForMultipleObjects(3, handles, TRUE, 5000); });
    SetEvent(a);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    for (HANDLE handle : handles) EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);
}

TEST_F(SyncTest, TimeOutIsHonouredWithinABound) {
    Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE handles[] = {event, event};
    for (DWORD timeout : {0u, 50u, 200u}) {
        auto start = Clock::now();
        EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, timeout), WAIT_TIMEOUT);
        auto elapsed = Clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::milliseconds(timeout));
        EXPECT_LT(elapsed, std::chrono::milliseconds(timeout) + 2s);
    }
}

TEST_F(SyncTest, BadWaitsFail) {
    Handle event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    HANDLE forged = reinterpret_cast<HANDLE>(std::uintptr_t{0x7FFFFFF0});
    struct Case {
        std::vector<HANDLE> handles;
        DWORD count;
        BOOL all;
        DWORD error;
    } cases[] = {
        {{event, forged}, 2, FALSE, ERROR_INVALID_HANDLE},
        {{nullptr}, 1, FALSE, ERROR_INVALID_HANDLE},
        {{event}, 0, FALSE, ERROR_INVALID_PARAMETER},
        {std::vector<HANDLE>(65, event), 65, FALSE, ERROR_INVALID_PARAMETER},
        {{event, event}, 2, TRUE, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles.data(), c.all, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_FALSE(SetEvent(forged));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SyncTest, MutexIsRecursiveAndOwnedByOneThread) {
    Handle mutex(CreateMutexA(nullptr, TRUE, nullptr));
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // twice now
    DWORD other = WAIT_FAILED;
    BOOL released_by_other = TRUE;
    std::thread([&] {
        other = WaitForSingleObject(mutex, 0);
        released_by_other = ReleaseMutex(mutex);
    }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_FALSE(released_by_other);
    EXPECT_TRUE(ReleaseMutex(mutex));
    std::thread([&] { other = WaitForSingleObject(mutex, 0); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT) << "still held once";
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST_F(SyncTest, MutexOfAnEndedThreadIsAbandoned) {
    Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    Handle owner(quor::win::start_thread("owner", [&] { return WaitForSingleObject(mutex, 0); }));
    ASSERT_EQ(WaitForSingleObject(owner, 5000), WAIT_OBJECT_0);
    DWORD owner_result = 99;
    GetExitCodeThread(owner, &owner_result);
    ASSERT_EQ(owner_result, WAIT_OBJECT_0);
    // The thread's handle is signalled only after its mutexes were abandoned.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandoned once only";
    ReleaseMutex(mutex);
}

TEST_F(SyncTest, WaitAllReportsAnAbandonedMutex) {
    Handle event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    Handle owner(quor::win::start_thread("owner", [&] { return WaitForSingleObject(mutex, 0); }));
    ASSERT_EQ(WaitForSingleObject(owner, 5000), WAIT_OBJECT_0);
    HANDLE handles[] = {event, mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 0), WAIT_ABANDONED_0 + 1);
    ReleaseMutex(mutex);
}

TEST_F(SyncTest, NamedObjectsShareOneNameSpace) {
    Handle first(CreateEventA(nullptr, TRUE, FALSE, "Ready"));
    ASSERT_NE(first.value, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    Handle second(CreateEventW(nullptr, FALSE, TRUE, u"Global\\Ready"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    Handle opened(OpenEventA(EVENT_ALL_ACCESS, FALSE, "Local\\Ready"));
    ASSERT_NE(opened.value, nullptr);
    SetEvent(opened);
    // The existing object keeps its own kind and state.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

    const std::string too_long(MAX_PATH + 1, 'x');
    struct Case {
        std::function<HANDLE()> make;
        DWORD error;
    } failures[] = {
        {[] { return CreateMutexA(nullptr, FALSE, "Ready"); }, ERROR_INVALID_HANDLE},
        {[] { return OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Ready"); }, ERROR_INVALID_HANDLE},
        {[] { return OpenEventA(EVENT_ALL_ACCESS, FALSE, "Missing"); }, ERROR_FILE_NOT_FOUND},
        {[] { return OpenEventA(EVENT_ALL_ACCESS, FALSE, nullptr); }, ERROR_INVALID_PARAMETER},
        {[] { return CreateEventA(nullptr, TRUE, FALSE, "a\\b"); }, ERROR_PATH_NOT_FOUND},
        {[&] { return CreateEventA(nullptr, TRUE, FALSE, too_long.c_str()); }, ERROR_FILENAME_EXCED_RANGE},
        {[] { return CreateSemaphoreA(nullptr, 2, 1, nullptr); }, ERROR_INVALID_PARAMETER},
    };
    for (const auto& f : failures) {
        SetLastError(0);
        EXPECT_EQ(f.make(), nullptr);
        EXPECT_EQ(GetLastError(), f.error);
    }
}

TEST_F(SyncTest, ClosedNameCanBeCreatedAfresh) {
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, "Transient");
    CloseHandle(event);
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "Transient"), nullptr);
    Handle again(CreateEventA(nullptr, TRUE, FALSE, "Transient"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
}

TEST_F(SyncTest, SemaphoreCountsUpToItsMaximum) {
    Handle semaphore(CreateSemaphoreA(nullptr, 1, 3, nullptr));
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 1);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
}

TEST_F(SyncTest, InterlockedOperations) {
    LONG volatile value = 5;
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, 4), 5);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, 5), 5);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedExchange(&value, 2), 9);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 2);
    EXPECT_EQ(InterlockedDecrement(&value), 4);
    value = 0x7FFFFFFF;
    EXPECT_EQ(InterlockedIncrement(&value), static_cast<LONG>(0x80000000u)) << "wraps as the original does";

    LONG volatile counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 40000);
}

// ---- Named mutexes across processes -------------------------------------

class NamedMutexAcrossProcesses : public SyncTest {
protected:
    HANDLE peer(const std::vector<std::string>& arguments) {
        HANDLE process = quor::win::start_process(QUOR_TEST_PEER, arguments);
        EXPECT_NE(process, nullptr) << GetLastError();
        return process;
    }
    DWORD peer_result(const std::vector<std::string>& arguments) {
        Handle process(peer(arguments));
        EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process, &code);
        return code;
    }
};

TEST_F(NamedMutexAcrossProcesses, ProcessThatDiesAbandonsIt) {
    std::string ready = (root_ / "ready").string();
    Handle holder(peer({"hold-mutex", "Global\\Instrument", ready}));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(ready); }));

    Handle mutex(CreateMutexA(nullptr, FALSE, "Global\\Instrument"));
    ASSERT_NE(mutex.value, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(mutex, 100), WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - start, 100ms);

    // The holder dies while this process waits.
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] {
        result = WaitForSingleObject(mutex, 10000);
        if (result == WAIT_ABANDONED_0) ReleaseMutex(mutex);
    });
    ASSERT_TRUE(TerminateProcess(holder, 1));
    waiter.join();
    EXPECT_EQ(result, WAIT_ABANDONED_0);

    // A clean release leaves it plain for the next process.
    EXPECT_EQ(peer_result({"try-mutex", "Instrument", "5000"}), 0u);
}

TEST_F(NamedMutexAcrossProcesses, OwnerHereKeepsOtherProcessesOut) {
    Handle mutex(CreateMutexA(nullptr, TRUE, "Calibration"));
    ASSERT_NE(mutex.value, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(peer_result({"try-mutex", "Calibration", "100"}), 2u) << "timed out";
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(peer_result({"try-mutex", "Calibration", "5000"}), 0u);

    // A thread here that ends while owning it abandons it for other processes too.
    Handle owner(quor::win::start_thread("owner", [&] { return WaitForSingleObject(mutex, 0); }));
    ASSERT_EQ(WaitForSingleObject(owner, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(peer_result({"try-mutex", "Calibration", "5000"}), 1u) << "abandoned";
}

TEST_F(NamedMutexAcrossProcesses, OpenFindsOnlyAMutexSomeoneHasOpen) {
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Nobody"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    std::string ready = (root_ / "ready").string();
    Handle holder(peer({"hold-mutex", "Somebody", ready}));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(ready); }));
    Handle opened(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Somebody"));
    ASSERT_NE(opened.value, nullptr);
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
    TerminateProcess(holder, 1);
    EXPECT_EQ(WaitForSingleObject(opened, 10000), WAIT_ABANDONED_0);
    ReleaseMutex(opened);
}

}  // namespace
