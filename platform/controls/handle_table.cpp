/*
 * Maps 32-bit handles to object pointers under one lock, giving a pointer back only to a caller
 * that names the kind it was added with.
 */
#include "platform/controls/handle_table.h"

namespace quor::controls {

DWORD HandleTable::Add(void* object, const void* kind) {
    std::lock_guard hold(lock_);
    // Zero is never handed out, and after the counter wraps, handles still in use are skipped.
    do {
        ++next_;
    } while (next_ == 0 || entries_.contains(next_));
    entries_[next_] = {object, kind};
    return next_;
}

void HandleTable::Remove(DWORD handle) {
    std::lock_guard hold(lock_);
    entries_.erase(handle);
}

void* HandleTable::Find(DWORD handle, const void* kind) const {
    std::lock_guard hold(lock_);
    const auto entry = entries_.find(handle);
    return entry != entries_.end() && entry->second.kind == kind ? entry->second.object : nullptr;
}

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

}  // namespace quor::controls
