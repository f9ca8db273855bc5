#pragma once
// A critical section as a standard lockable (std::lock_guard,
// std::unique_lock): recursive as std::recursive_mutex, and entered without
// a call into the C library.
#include "platform/win/sync.h"

namespace quor::win {

class RecursiveSection {
public:
    RecursiveSection() { InitializeCriticalSection(&section_); }
    ~RecursiveSection() { DeleteCriticalSection(&section_); }
    RecursiveSection(const RecursiveSection&) = delete;
    RecursiveSection& operator=(const RecursiveSection&) = delete;

    void lock() { EnterCriticalSection(&section_); }
    bool try_lock() { return TryEnterCriticalSection(&section_) != FALSE; }
    void unlock() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

}  // namespace quor::win
