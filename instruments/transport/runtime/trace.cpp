/*
 * Turns printf-style calls into single stamped lines for the debug output. The three public
 * functions gather their arguments and go through trace_with, which formats the line with the
 * current tick count and sends it on as UTF-8. Everything is built in fixed buffers on the
 * caller's stack, so the threads share no state here, and text that is too long is cut.
 */
#include "instruments/transport/runtime/trace.h"

#include <cstdio>
#include <cstring>

#include "platform/com/codepage.h"
#include "platform/win/debug_output.h"
#include "platform/win/system_info.h"

namespace quor::transport {

namespace {

// snprintf's result is what it wanted to write; the buffer holds less.
std::size_t written(int result, std::size_t size) {
    // A negative result is an error and counts as nothing written. A wanted length of 1000 in a
    // buffer of 256 gives 255, the characters before the terminating zero.
    if (result < 0) return 0;
    return static_cast<std::size_t>(result) < size ? static_cast<std::size_t>(result) : size - 1;
}

// The sink takes UTF-8: every Windows-1252 byte becomes at most 3 bytes.
void send_line(const char* line, std::size_t length) {
    char16_t wide[kTraceLineSize];
    // The length excludes the terminating zero, so the conversion does not produce one; it is
    // added by hand after the second step.
    const int units =
        MultiByteToWideChar(CP_ACP, 0, line, static_cast<int>(length), wide, static_cast<int>(kTraceLineSize));
    char utf8[3 * kTraceLineSize + 1];
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, static_cast<int>(sizeof utf8 - 1), nullptr, nullptr);
    // A conversion that fails returns 0, which gives an empty string here instead of an index
    // outside the text.
    utf8[bytes > 0 ? bytes : 0] = '\0';
    OutputDebugStringA(utf8);
}

bool trace_with(const char* prefix, const int* level, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

bool trace_with(const char* prefix, const int* level, const char* format, va_list arguments) {
    char line[kTraceLineSize];
    const std::size_t length = FormatTraceLine(line, GetTickCount(), prefix, level, format, arguments);
    send_line(line, length);
    return true;
}

}  // namespace

int FormatTraceStamp(DWORD ticks, char* out, std::size_t size) {
    // The remainders keep each field in its range, and only the days are left to grow. For
    // 93784005 ticks, 93784005 / 3600000 is 26 hours, and 26 % 24 shows 02 beside 1 day.
    const int result =
        std::snprintf(out, size, "[%u d %02u:%02u:%02u:%03u] :", ticks / 86400000u, (ticks / 3600000u) % 24u,
                      (ticks / 60000u) % 60u, (ticks / 1000u) % 60u, ticks % 1000u);
    return static_cast<int>(written(result, size));
}

std::size_t FormatTraceLine(char* out, DWORD ticks, const char* prefix, const int* level, const char* format,
                            va_list arguments) {
    char message[kTraceLineSize];
    std::size_t used = static_cast<std::size_t>(FormatTraceStamp(ticks, message, sizeof message));
    // A null format leaves the stamp alone as the message. Otherwise the text is written right
    // behind the stamp, in the space that remains.
    if (format != nullptr) {
        used +=
            written(std::vsnprintf(message + used, sizeof message - used, format, arguments), sizeof message - used);
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The prefix is itself the format. With a level it must hold "%d" and then "%s", without one
    // only "%s"; the compiler cannot check this, so a new prefix must match its call.
    const int result = level != nullptr ? std::snprintf(out, kTraceLineSize, prefix, *level, message)
                                        : std::snprintf(out, kTraceLineSize, prefix, message);
#pragma GCC diagnostic pop
    // A length of size - 1 means the line was cut or fitted exactly. One that fitted exactly
    // already ends in its newline and is left as it is.
    std::size_t length = written(result, kTraceLineSize);
    // A cut line still ends its line.
    if (length == kTraceLineSize - 1 && out[length - 1] != '\n') out[length - 1] = '\n';
    return length;
}

}  // namespace quor::transport

using quor::transport::trace_with;

bool TraceError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    trace_with("ERROR: %s\n", nullptr, format, arguments);
    va_end(arguments);
    return true;
}

bool TraceWarning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    trace_with("WARNING: %s\n", nullptr, format, arguments);
    va_end(arguments);
    return true;
}

bool Trace(int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The level goes by address because a null pointer means "no level"; 0 and negative levels
    // therefore still print.
    trace_with("TRACE level %d: %s\n", &level, format, arguments);
    va_end(arguments);
    return true;
}
