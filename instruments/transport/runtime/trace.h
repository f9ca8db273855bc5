#pragma once
// Trace lines of the transport server on the debugger output. Each line is
// stamped with the tick count ("[d d hh:mm:ss:mmm] :"), carries a level
// prefix and ends in a newline; every call writes exactly one line, so lines
// of different threads never mix. Nothing filters them.
//
// Texts are narrow Windows-1252: a line is cut at 255 bytes (keeping its
// newline) and then converted for the sink, which takes UTF-8.
#include <cstdarg>
#include <cstddef>

#include "platform/win/wintypes.h"

bool TraceError(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool TraceWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace quor::transport {

// Room of one trace line, its terminating zero included.
inline constexpr std::size_t kTraceLineSize = 256;

// Writes the stamp of `ticks` into `out` (at least 32 bytes); returns its length.
int FormatTraceStamp(DWORD ticks, char* out, std::size_t size);

// Builds the final narrow line into `out` (kTraceLineSize bytes): the prefix
// format (one "%s" for the stamped message, after a "%d" for the level when
// `level` is given), stamped with `ticks`. Returns the line's length.
std::size_t FormatTraceLine(char* out, DWORD ticks, const char* prefix, const int* level, const char* format,
                            va_list arguments) __attribute__((format(printf, 5, 0)));

}  // namespace quor::transport
