#pragma once
// Time, sleeping and the names of the machine and the user.
// Text convention: "A" forms are UTF-8, "W" forms UTF-16 (see sync.h).
#include <string>
#include <string_view>

#include "platform/win/wintypes.h"

inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
inline constexpr DWORD UNLEN = 256;

// Sleeps for `milliseconds`; INFINITE never returns.
void Sleep(DWORD milliseconds);

// Milliseconds since boot (CLOCK_MONOTONIC): 32-bit, wraps after 49.7 days,
// so callers measure intervals by unsigned difference.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Nanoseconds of CLOCK_MONOTONIC; the frequency is 1e9.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// The host name in its NetBIOS form. `size` holds the buffer's length in
// characters; on success the length copied without the terminator, and with
// ERROR_BUFFER_OVERFLOW the length needed with it.
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);

// The user's login name. `size` as above, but success counts the terminator
// and a short buffer gives ERROR_INSUFFICIENT_BUFFER.
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);

namespace quor::win {

// The NetBIOS form of a host name: the first label, upper case, at most 15
// characters; characters a NetBIOS name cannot hold become '-'.
std::string netbios_name(std::string_view host_name);

// Moves the tick counts forward by `milliseconds`, so that tests can see the
// 32-bit count wrap without waiting 49.7 days.
void set_tick_count_bias(ULONGLONG milliseconds);

}  // namespace quor::win
