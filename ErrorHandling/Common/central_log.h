#pragma once
// The module's central event log: one reference-counted pointer to the
// outside event log and a use count, shared by every part of the module.
// The objects that need the log take a use (the first opens the log) and
// give it back (the last releases it); everything else only writes through
// it, and only while a use is held.
//
// Taking, giving back and the writers' reads of the pointer go under one
// lock, and a writer calls the log through a reference of its own, so a
// log released on one thread is never called on another. The count is
// raised only once the log is open.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "outside/event_log/event_log.h"
#include "platform/com/com_ptr.h"

namespace QuorError {

struct CentralEventLog {
    // Guarded by `lock`; tests set them directly while no other thread runs.
    CComPtr<QUORLOGLib::IEventLog> log;
    std::atomic<LONG> use_count{0};
    // Recursive: opening the log may log its own failure.
    std::recursive_mutex lock;

    // Takes a use. When no log is open, `open` opens one first (under the
    // lock, so an opening never overlaps a release); it returns the log or
    // null. An exception from `open` leaves the count as it was. True when a
    // log is open afterwards.
    bool Take(const std::function<CComPtr<QUORLOGLib::IEventLog>()>& open);
    // Gives a use back; the last one releases the log.
    void GiveBack() noexcept;
    // A reference to the log while a use is held; null otherwise.
    CComPtr<QUORLOGLib::IEventLog> InUse() noexcept;
};

// A new event log switched to centralised logging, or null: what a user's
// Take opens.
CComPtr<QUORLOGLib::IEventLog> OpenCentralizedEventLog();

// This module's central event log.
CentralEventLog& CentralLog() noexcept;

// Writes `text` through the log's message operation (event type, a second
// value that is always 0, the text) while the log exists. Every failure is
// swallowed.
void CentralLogWrite(LONG event_type, const std::string& text) noexcept;

}  // namespace QuorError
