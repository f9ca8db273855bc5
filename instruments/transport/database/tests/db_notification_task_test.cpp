/*
 * Checks that a notification task tells an object's observers of what was posted, from a thread of
 * its own, and destroys the notifications afterwards. The fixture's Post wraps a counted argument
 * in a notification for one shared object and hands it to the task, whose thread ends up in the
 * recorder's Update. The tests wait on the recorder for delivery, then on the task's end before
 * they read the destruction count.
 */
#include "instruments/transport/database/db_notification_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_object_info.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/observer.h"
#include "platform/win/debug_output.h"
#include "platform/win/thread.h"

namespace {

class Plain : public DbObject {
public:
    Plain() : DbObject(DbObjectIdentifier("Application", "Plain"), true) {}
    void SetDefaults() override {}
};

// An argument that counts its destruction.
class CountedArgument : public DbArgument {
public:
    CountedArgument(std::uint8_t code, std::atomic<int>& destroyed) : DbArgument(code), destroyed_(destroyed) {}
    ~CountedArgument() override { ++destroyed_; }

private:
    std::atomic<int>& destroyed_;
};

// Records the codes it is told and the thread that told it; throws for the
// codes it is asked to.
class TaskRecorder : public Observer {
public:
    // The code is stored and signalled before any throw, so a failing call still counts towards
    // WaitFor. The lock is released before the signal, so the woken test can take it at once.
    void Update(Subject*, Argument* argument) override {
        const int code = static_cast<DbArgument*>(argument)->GetCode();
        {
            std::lock_guard<std::mutex> hold(mutex);
            codes.push_back(code);
            thread = quor::win::thread_name(GetCurrentThreadId());
        }
        changed.notify_all();
        if (code == 1) throw ExceptionInvalidArgumentError("bad member", "Observer.cpp", 12);
        if (code == 2) throw 42;
    }
    // Waits, bounded, until `count` codes have come.
    std::vector<int> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex);
        // The predicate also covers codes that came before the wait began. After five seconds the
        // codes so far are returned, so a lost notification fails the comparison instead of
        // hanging the test.
        changed.wait_for(hold, std::chrono::seconds(5), [&] { return codes.size() >= count; });
        return codes;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> codes;
    std::string thread;
};

class DbNotificationTaskTest : public ::testing::Test {
protected:
    // The trace is shared beyond one test, so it is emptied first; otherwise wait_for_trace could
    // match a line an earlier test left.
    DbNotificationTaskTest() { quor::win::clear_trace(); }

    // The task takes over the notification and its argument; the caller keeps no pointer to
    // either.
    void Post(DbNotificationTask& task, std::uint8_t code, std::uint8_t mask = 0x40) {
        task.Post(new DbObjectInfo(&object, mask, new CountedArgument(code, destroyed)));
    }

    Plain object;
    TaskRecorder recorder;
    std::atomic<int> destroyed{0};
};

TEST_F(DbNotificationTaskTest, DeliversInOrderOnItsOwnThread) {
    object.Register(&recorder, 0x40);
    DbNotificationTask task;
    for (std::uint8_t code : {5, 6, 7}) Post(task, code);
    EXPECT_EQ(recorder.WaitFor(3), (std::vector<int>{5, 6, 7}));
    // Read without the lock: the name was written under the mutex together with the third code,
    // and nothing more is posted.
    EXPECT_EQ(recorder.thread, "Db Notification");
    task.RequestStop();
    // An argument dies after its observers were told, so three codes received do not yet mean
    // three destroyed; the ended thread does.
    EXPECT_TRUE(task.WaitForEnd(3000));
    EXPECT_EQ(destroyed.load(), 3);
    object.Unregister(&recorder);
}

// What was posted under holds, nested ones included, is told in order once
// the last ends, well before the thread would wake by itself.
TEST_F(DbNotificationTaskTest, HeldWakesDeliverEverythingOnceReleased) {
    object.Register(&recorder, 0x40);
    DbNotificationTask task;
    task.HoldWakes();
    Post(task, 5);
    // The holds add up: two are taken, the first release leaves one, so 7 is still posted under a
    // hold.
    task.HoldWakes();
    Post(task, 6);
    task.ReleaseWakes();
    Post(task, 7);
    task.ReleaseWakes();
    const auto released = std::chrono::steady_clock::now();
    EXPECT_EQ(recorder.WaitFor(3), (std::vector<int>{5, 6, 7}));
    EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::milliseconds(900))
        << "the release woke the thread, not its interval";
    Post(task, 8);
    EXPECT_EQ(recorder.WaitFor(4).back(), 8) << "a post after the holds wakes it as before";
    task.RequestStop();
    EXPECT_TRUE(task.WaitForEnd(3000));
    object.Unregister(&recorder);
}

TEST_F(DbNotificationTaskTest, AFailingObserverCostsOnlyItsNotification) {
    object.Register(&recorder, 0x40);
    DbNotificationTask task;
    Post(task, 1);
    Post(task, 2);
    Post(task, 3);
    EXPECT_EQ(recorder.WaitFor(3), (std::vector<int>{1, 2, 3}));
    // The trace line is written after Update has thrown, so it may come later than the code that
    // WaitFor saw.
    EXPECT_TRUE(quor::win::wait_for_trace(
        "WARNING: Observer.cpp(12) ExceptionInvalidArgumentError: bad member from Notification task", 5000));
    EXPECT_TRUE(quor::win::wait_for_trace("ERROR: Unknown software exception catched in Notification task", 5000));
    task.RequestStop();
    EXPECT_TRUE(task.WaitForEnd(3000));
    EXPECT_EQ(destroyed.load(), 3);
    object.Unregister(&recorder);
}

TEST_F(DbNotificationTaskTest, AnInternalClientIsWarnedOfAndStillTold) {
    object.Register(&recorder, 0x04);
    DbNotificationTask task;
    Post(task, 9, 0x04);
    EXPECT_EQ(recorder.WaitFor(1), std::vector<int>{9});
    EXPECT_TRUE(quor::win::wait_for_trace("WARNING: Inserting internal client into Notification task queue", 1000));
    object.Unregister(&recorder);
}

TEST_F(DbNotificationTaskTest, AnIdleTaskStopsWithinItsWakeInterval) {
    DbNotificationTask task;
    task.RequestStop();
    EXPECT_TRUE(task.WaitForEnd(2000));
}

TEST_F(DbNotificationTaskTest, NotificationsLeftAtTheEndAreDestroyed) {
    object.Register(&recorder, 0x40);
    {
        // Posted after the thread has ended, 5 and 6 can only stay queued. The inner scope runs
        // the task's destructor before the count is read.
        DbNotificationTask task;
        task.RequestStop();
        ASSERT_TRUE(task.WaitForEnd(3000));
        Post(task, 5);
        Post(task, 6);
    }
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_TRUE(recorder.codes.empty());
    object.Unregister(&recorder);
}

}  // namespace
