#pragma once
// 32-bit handles that name live objects of this process (connector ids,
// drawing surfaces): generated numbers kept in a table, never addresses,
// so that a stale or made-up handle is refused rather than followed.
#include <map>
#include <mutex>

#include "platform/win/wintypes.h"

namespace quor::controls {

class HandleTable {
public:
    // A new handle (never 0) for `object`, of the kind `kind` names.
    DWORD Add(void* object, const void* kind);
    void Remove(DWORD handle);
    // The object of `handle` when it is live and of `kind`; else null.
    void* Find(DWORD handle, const void* kind) const;

private:
    struct Entry {
        void* object;
        const void* kind;
    };
    mutable std::mutex lock_;
    std::map<DWORD, Entry> entries_;
    DWORD next_ = 0x10000;
};

// The process's table.
HandleTable& Handles();

}  // namespace quor::controls
