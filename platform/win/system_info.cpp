/*
 * Serves the platform's clock, sleep and name calls from POSIX ones. The tick counts and the
 * performance counter share one monotonic nanosecond reading, but the bias is added to the tick
 * counts alone. The name calls build a UTF-8 string, convert it for the W forms and leave the size
 * protocol to one template, which takes the short-buffer error and the way of counting as
 * arguments.
 */
#include "platform/win/system_info.h"

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/win/text.h"
#include "platform/win/winerror.h"

namespace quor::win {
namespace {

// Atomic, so it can be set while other threads read the tick counts.
std::atomic<ULONGLONG> g_tick_bias{0};

std::int64_t monotonic_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Copies `text` and its terminator out in the manner of the name functions.
template <class Char>
BOOL copy_out(const std::basic_string<Char>& text, Char* buffer, LPDWORD size, DWORD short_error,
              bool count_terminator) {
    // A null buffer passes only with a size of 0. That is always below `needed`, which is at least
    // 1, so the copy further down never sees null.
    if (size == nullptr || (buffer == nullptr && *size != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // "PC1" needs 4: success then reports 3 for a computer name but 4 for a user name.
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (*size < needed) {
        *size = needed;
        SetLastError(short_error);
        return FALSE;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = Char{};
    *size = count_terminator ? needed : needed - 1;
    return TRUE;
}

std::string computer_name() {
    // The last byte is withheld from the call and stays zero, so a cut-off name is still
    // terminated.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return "LOCALHOST";
    return netbios_name(host);
}

std::string user_name() {
    // Holds the strings that `entry` points to, so it must live until the name is copied.
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with `found` null, hence both tests; the numeric id then
    // serves as the name.
    if (::getpwuid_r(::geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr)
        return std::string(found->pw_name).substr(0, UNLEN);
    return std::to_string(::geteuid());
}

}  // namespace

std::string netbios_name(std::string_view host_name) {
    std::string_view label = host_name.substr(0, host_name.find('.'));
    std::string name;
    for (char c : label.substr(0, MAX_COMPUTERNAME_LENGTH)) {
        // Judged byte by byte on ASCII ranges, whatever the locale: "my host.lan" becomes
        // "MY-HOST", and a two-byte UTF-8 letter becomes two dashes.
        bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += kept ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) : '-';
    }
    return name;
}

void set_tick_count_bias(ULONGLONG milliseconds) { g_tick_bias = milliseconds; }

}  // namespace quor::win

using namespace quor::win;

void Sleep(DWORD milliseconds) {
    // Tested first, since as a plain number INFINITE would end after about 49.7 days.
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(monotonic_nanoseconds() / 1'000'000) + g_tick_bias; }

// Keeps the low 32 bits, so 4294967296 ms reads as 0.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    count->QuadPart = monotonic_nanoseconds();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Must match the nanosecond unit that QueryPerformanceCounter returns.
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size) {
    return copy_out(computer_name(), buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    return copy_out(to_utf16(computer_name()), buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size) {
    return copy_out(user_name(), buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
    return copy_out(to_utf16(user_name()), buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}
