/*
 * Formats trace lines in a fixed stack buffer and hands them to the central event log while its
 * use count is above zero.
 */
#include "remote/parser/central_log_trace.h"

#include <cstdarg>
#include <cstdio>

#include "ErrorHandling/Common/central_log.h"

namespace quor::remote {

std::atomic<LONG>& TraceLevel() noexcept {
    static std::atomic<LONG> level{0};
    return level;
}

void CentralLogMessageFmt(LONG level, LONG event_type, const char* format, ...) noexcept {
    if (level != 1 && level != 2) return;
    if (QuorError::CentralLog().use_count.load() == 0 || !format) return;
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // A negative result is a formatting error, after which the buffer may hold no usable text.
    if (written < 0) return;
    QuorError::CentralLogWrite(event_type, line);
}

}  // namespace quor::remote
