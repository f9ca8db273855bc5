/*
 * Implements the recursive database lock and the scopes that take it or give it up during a wait.
 * The owner's thread identifier decides whether a call nests, and the critical section is entered
 * only at the first level.
 */
#include "instruments/transport/database/db_access_lock.h"

#include <cstdio>
#include <cstdlib>

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"
#include "platform/win/thread.h"

DbAccessLock::DbAccessLock() { InitializeCriticalSection(&section_); }

DbAccessLock::~DbAccessLock() { DeleteCriticalSection(&section_); }

void DbAccessLock::Lock() {
    const DWORD self = GetCurrentThreadId();
    // Only a thread itself stores its own identifier, so an outdated value read here can never
    // look like the caller's.
    if (GetOwner() != self) {
        EnterCriticalSection(&section_);
        owner_.store(self, std::memory_order_release);
    }
    ++nesting_;
}

void DbAccessLock::Unlock() {
    if (GetOwner() != GetCurrentThreadId()) return;
    if (--nesting_ != 0) return;
    // Cleared before leaving; afterwards it could erase the identifier of the next owner.
    owner_.store(0, std::memory_order_release);
    LeaveCriticalSection(&section_);
}

bool DbAccessLock::HeldByCaller() const { return GetOwner() == GetCurrentThreadId(); }

std::uint32_t DbAccessLock::LeaveAll() {
    if (!HeldByCaller()) return 0;
    const std::uint32_t levels = nesting_;
    nesting_ = 0;
    owner_.store(0, std::memory_order_release);
    LeaveCriticalSection(&section_);
    return levels;
}

void DbAccessLock::Retake(std::uint32_t levels) {
    if (levels == 0) return;
    Lock();
    // Lock already counts one level: three levels left come back as 1 plus 2.
    nesting_ += levels - 1;
}

namespace {
thread_local bool waits_leave_key = false;
}  // namespace

// The previous mode is kept and restored, so a Kept scope may sit inside a Left one.
DbKeyWaits::DbKeyWaits(Mode mode) : saved_(waits_leave_key) { waits_leave_key = mode == Left; }
DbKeyWaits::~DbKeyWaits() { waits_leave_key = saved_; }
bool DbKeyWaits::LeaveKey() { return waits_leave_key; }

DbKeyLeftForWait::DbKeyLeftForWait(DbManager* manager) {
    if (!manager || !DbKeyWaits::LeaveKey()) return;
    lock_ = &manager->GetLock();
    levels_ = lock_->LeaveAll();
}

DbKeyLeftForWait::~DbKeyLeftForWait() {
    if (lock_) lock_->Retake(levels_);
}

void ExpectDbKey([[maybe_unused]] DbManager* manager, [[maybe_unused]] const char* operation) {
#ifdef QUOR_KEY_CHECKS
    if (!manager || manager->GetLock().HeldByCaller()) return;
    std::fprintf(stderr, "%s runs without the database key\n", operation);
    std::abort();
#endif
}

DbAccessKey::DbAccessKey(DbManager* manager) : DbAccessKey(manager->GetLock()) {}

// Needs an object that has a manager, unlike DbObjectKey, which then takes nothing.
DbAccessKey::DbAccessKey(DbObject* object) : DbAccessKey(object->GetDbManager()) {}

DbObjectKey::DbObjectKey(DbObject* object) {
    if (DbManager* manager = object->GetDbManager()) {
        lock_ = &manager->GetLock();
        lock_->Lock();
    }
}
