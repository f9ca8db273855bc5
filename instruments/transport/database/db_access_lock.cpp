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
    if (GetOwner() != self) {
        EnterCriticalSection(&section_);
        owner_.store(self, std::memory_order_release);
    }
    ++nesting_;
}

void DbAccessLock::Unlock() {
    if (GetOwner() != GetCurrentThreadId()) return;
    if (--nesting_ != 0) return;
    owner_.store(0, std::memory_order_release);
    LeaveCriticalSection(&section_);
}

bool DbAccessLock::HeldByCaller() const { return GetOwner() == GetCurrentThreadId(); }

void ExpectDbKey([[maybe_unused]] DbManager* manager, [[maybe_unused]] const char* operation) {
#ifdef QUOR_KEY_CHECKS
    if (!manager || manager->GetLock().HeldByCaller()) return;
    std::fprintf(stderr, "%s runs without the database key\n", operation);
    std::abort();
#endif
}

DbAccessKey::DbAccessKey(DbManager* manager) : DbAccessKey(manager->GetLock()) {}

DbAccessKey::DbAccessKey(DbObject* object) : DbAccessKey(object->GetDbManager()) {}

DbObjectKey::DbObjectKey(DbObject* object) {
    if (DbManager* manager = object->GetDbManager()) {
        lock_ = &manager->GetLock();
        lock_->Lock();
    }
}
