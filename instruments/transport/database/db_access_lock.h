#pragma once
// The database lock: every reader and writer of database objects and members
// holds it, through a DbAccessKey. It is recursive per thread.
#include <atomic>
#include <cstdint>

#include "platform/win/sync.h"
#include "platform/win/wintypes.h"

class DbAccessLock {
public:
    DbAccessLock();
    DbAccessLock(const DbAccessLock&) = delete;
    DbAccessLock& operator=(const DbAccessLock&) = delete;
    virtual ~DbAccessLock();

    void Lock();
    // Only the owning thread counts down; from any other thread nothing happens.
    void Unlock();

    // The owning thread's identifier, 0 when free.
    DWORD GetOwner() const { return owner_.load(std::memory_order_acquire); }
    bool HeldByCaller() const;

private:
    CRITICAL_SECTION section_;
    // Wider than a byte, so that deep nesting cannot wrap and free the lock.
    std::uint32_t nesting_ = 0;
    // Read by other threads to tell whether they own the lock.
    std::atomic<DWORD> owner_{0};
};

class DbManager;
class DbObject;

// Holds the database lock for a scope.
class DbAccessKey {
public:
    explicit DbAccessKey(DbAccessLock& lock) : lock_(&lock) { lock_->Lock(); }
    explicit DbAccessKey(DbManager* manager);
    // The lock of the object's manager.
    explicit DbAccessKey(DbObject* object);
    DbAccessKey(const DbAccessKey&) = delete;
    DbAccessKey& operator=(const DbAccessKey&) = delete;
    virtual ~DbAccessKey() { lock_->Unlock(); }

private:
    DbAccessLock* lock_;
};

// The key of an object's manager for a scope; nothing to take for an object
// that no manager holds yet (nothing else can reach it).
class DbObjectKey {
public:
    explicit DbObjectKey(DbObject* object);
    DbObjectKey(const DbObjectKey&) = delete;
    DbObjectKey& operator=(const DbObjectKey&) = delete;
    ~DbObjectKey() {
        if (lock_) lock_->Unlock();
    }

private:
    DbAccessLock* lock_ = nullptr;
};

// For an operation that changes records the message task reaches too: in the
// test build, a caller that does not hold `manager`'s key ends the process
// with a line naming `operation`, so that a race the sanitizers would see
// only now and then is seen at every run. Elsewhere, and for an object that
// no manager holds yet, nothing is checked.
void ExpectDbKey(DbManager* manager, const char* operation);
