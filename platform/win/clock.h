#pragma once
// The machine's clock.
//
// The machine root keeps its own time: the host's clock plus an offset that
// SetLocalTime changes. The offset lives in <root>/clock_offset as one signed
// decimal number of 100-ns units (missing file: no offset; a damaged file
// reads as no offset and is traced). The host's clock is never set. A clock
// read costs no file access: the file is read again only after a setting
// (clock_offset.h).
//
// Local time is UTC unless the TZ environment variable is set; then it
// follows TZ as the C library reads it (a host's /etc/localtime is not used).
//
// SetLocalTime fails with ERROR_PRIVILEGE_NOT_HELD while the file
// <root>/clock_locked exists, as it does on the original platform for a user
// without the system-time privilege; tests create it to force a refusal.
//
// FILETIME counts 100-ns units since 1601-01-01 UTC.
#include <ctime>

#include "platform/win/winerror.h"

void GetSystemTime(LPSYSTEMTIME time);
void GetLocalTime(LPSYSTEMTIME time);
// Fields out of range (month 1-12, a day of that month, hour < 24,
// minute < 60, second < 60, milliseconds < 1000, year 1601-30827) give
// ERROR_INVALID_PARAMETER; wDayOfWeek is ignored.
BOOL SetLocalTime(const SYSTEMTIME* time);
void GetSystemTimeAsFileTime(LPFILETIME time);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
BOOL FileTimeToSystemTime(const FILETIME* time, LPSYSTEMTIME system);
BOOL SystemTimeToFileTime(const SYSTEMTIME* system, LPFILETIME time);

namespace quor::win {

inline constexpr ULONGLONG kTicksPerSecond = 10'000'000;
// 1970-01-01 00:00 UTC in FILETIME units.
inline constexpr ULONGLONG kUnixEpochTicks = 116'444'736'000'000'000ULL;

inline ULONGLONG filetime_ticks(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline FILETIME make_filetime(ULONGLONG ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
// A host time before 1601 reads as 0.
ULONGLONG ticks_from_timespec(const timespec& time);
timespec timespec_from_ticks(ULONGLONG ticks);

// The machine clock's UTC time, in FILETIME units.
ULONGLONG machine_time_ticks();
// Its local time, in FILETIME units: what GetLocalTime reads, before it is
// split into fields (FileTimeToSystemTime splits it alike).
ULONGLONG machine_local_time_ticks();

}  // namespace quor::win
