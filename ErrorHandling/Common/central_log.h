#pragma once
// The module's central event log: one reference-counted pointer to the
// outside event log and a use count, shared by every part of the module.
// The objects that need the log create it when they raise the count from 0
// to 1 and release it when they bring the count back to 0; everything else
// only writes through it, and only while the count is not 0.
#include <atomic>
#include <string>

#include "outside/event_log/event_log.h"
#include "platform/com/com_ptr.h"

namespace QuorError {

struct CentralEventLog {
    CComPtr<QUORLOGLib::IEventLog> log;
    std::atomic<LONG> use_count{0};
};

// This module's central event log.
CentralEventLog& CentralLog() noexcept;

// Writes `text` through the log's message operation (event type, a second
// value that is always 0, the text) while the log exists. Every failure is
// swallowed.
void CentralLogWrite(LONG event_type, const std::string& text) noexcept;

}  // namespace QuorError
