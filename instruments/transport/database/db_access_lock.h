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

    // Frees every level the calling thread holds and tells how many (0 when
    // it holds none); Retake takes them back.
    std::uint32_t LeaveAll();
    void Retake(std::uint32_t levels);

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

// Whether a wait for the module leaves the database key, for a scope.
// `Left` for one whose records outlive it whoever takes the key meanwhile (a
// COM call: its unbinding waits for it), so that the module's messages,
// which give the link's buffers back, and a teardown go on while it waits.
// `Kept` for an observer's delivery within it: teardown may unregister the
// observer under the key, and that waits for the delivery, which could not
// take the key back. Outside any such scope a waiting sender keeps the key.
class DbKeyWaits {
public:
    enum Mode { Kept, Left };
    explicit DbKeyWaits(Mode mode);
    ~DbKeyWaits();
    DbKeyWaits(const DbKeyWaits&) = delete;
    DbKeyWaits& operator=(const DbKeyWaits&) = delete;

    static bool LeaveKey();

private:
    bool saved_;
};

// Every level of `manager`'s key that the calling thread holds, left for a
// wait for the module where DbKeyWaits says so, and taken back after it.
class DbKeyLeftForWait {
public:
    explicit DbKeyLeftForWait(DbManager* manager);
    ~DbKeyLeftForWait();
    DbKeyLeftForWait(const DbKeyLeftForWait&) = delete;
    DbKeyLeftForWait& operator=(const DbKeyLeftForWait&) = delete;

private:
    DbAccessLock* lock_ = nullptr;
    std::uint32_t levels_ = 0;
};

// For an operation that changes records the message task reaches too: in the
// test build, a caller that does not hold `manager`'s key ends the process
// with a line naming `operation`, so that a race the sanitizers would see
// only now and then is seen at every run. Elsewhere, and for an object that
// no manager holds yet, nothing is checked.
void ExpectDbKey(DbManager* manager, const char* operation);
