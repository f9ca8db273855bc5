#pragma once
// The executive's trace lines to the central event log.
//
// The module-wide trace level is 0 when the module loads; the resource
// provider raises it to 2 while it initialises. Callers pass it (or a fixed
// level) to CentralLogMessageFmt, which writes only levels 1 and 2, and only
// while the module's central event log exists (ErrorHandling/Common/central_log.h).
#include <atomic>

#include "platform/win/wintypes.h"

namespace quor::remote {

std::atomic<LONG>& TraceLevel() noexcept;

// Formats one line (printf rules, cut to 511 bytes) and writes it to the
// central event log with `event_type`. Every failure is swallowed.
void CentralLogMessageFmt(LONG level, LONG event_type, const char* format, ...) noexcept
    __attribute__((format(printf, 3, 4)));

}  // namespace quor::remote
