/*
 * Checks that the lock has one owning thread at a time, counts nested holds and ignores an unlock
 * from a thread that does not own it. The owner's thread id is the state looked at, with 0 for a
 * free lock, and second threads show whether it can be taken.
 */
#include "instruments/transport/database/db_access_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/thread.h"

namespace {

TEST(DbAccessLock, NestedHoldsKeepOtherThreadsOut) {
    DbAccessLock lock;
    lock.Lock();
    lock.Lock();
    lock.Unlock();
    EXPECT_EQ(lock.GetOwner(), GetCurrentThreadId()) << "one unlock of two holds keeps the lock";

    std::atomic<bool> acquired{false};
    std::atomic<DWORD> owner_seen{0};
    std::thread other([&] {
        lock.Lock();
        acquired = true;
        owner_seen = lock.GetOwner();
        lock.Unlock();
    });
    // Holds whether or not the other thread has started yet, since one hold is still left here.
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_NE(owner_seen.load(), 0u);
    EXPECT_EQ(lock.GetOwner(), 0u);
}

TEST(DbAccessLock, UnlockFromAnotherThreadChangesNothing) {
    DbAccessLock lock;
    lock.Lock();
    std::thread([&] { lock.Unlock(); }).join();
    EXPECT_EQ(lock.GetOwner(), GetCurrentThreadId());
    lock.Unlock();
    EXPECT_EQ(lock.GetOwner(), 0u);
    std::thread([&] { DbAccessKey key(lock); }).join();
}

TEST(DbAccessLock, MoreThan255NestedHolds) {
    DbAccessLock lock;
    // An 8-bit count would wrap at 256 and stand at 44 after 300 holds, freeing the lock far too
    // early.
    for (int i = 0; i < 300; ++i) lock.Lock();
    for (int i = 0; i < 299; ++i) lock.Unlock();
    EXPECT_EQ(lock.GetOwner(), GetCurrentThreadId());
    lock.Unlock();
    EXPECT_EQ(lock.GetOwner(), 0u);
    bool taken = false;
    std::thread([&] {
        DbAccessKey key(lock);
        taken = true;
    }).join();
    EXPECT_TRUE(taken);
}

TEST(DbAccessKey, NestsOnOneThread) {
    DbAccessLock lock;
    {
        DbAccessKey outer(lock);
        {
            DbAccessKey inner(lock);
        }
        EXPECT_EQ(lock.GetOwner(), GetCurrentThreadId());
    }
    EXPECT_EQ(lock.GetOwner(), 0u);
}

}  // namespace
