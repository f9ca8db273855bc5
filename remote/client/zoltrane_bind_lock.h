#pragma once
// The named mutex that serialises, across the processes of a machine root,
// every bind of the executive's name and every change of who holds it: a
// bind that finds no executive registers one, so a change made without it
// would race with a bind that comes at the same moment.
#include "platform/win/sync.h"

namespace quor::remote {

inline constexpr char16_t kZoltraneBindMutex[] = u"{8BCC72DC-2F7E-428b-A97B-AF7E592F87E5}";

// Holds the bind mutex for the scope, on every way out. Re-entrant for its
// thread, so that a holder may bind.
class CZoltraneBindLock {
public:
    CZoltraneBindLock() : mutex_(CreateMutexW(nullptr, FALSE, kZoltraneBindMutex)) {
        if (mutex_) WaitForSingleObject(mutex_, INFINITE);
    }
    ~CZoltraneBindLock() {
        if (!mutex_) return;
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    CZoltraneBindLock(const CZoltraneBindLock&) = delete;
    CZoltraneBindLock& operator=(const CZoltraneBindLock&) = delete;
    bool held() const { return mutex_ != nullptr; }

private:
    HANDLE mutex_;
};

}  // namespace quor::remote
