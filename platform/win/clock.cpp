#include "platform/win/clock.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/win/clock_offset.h"
#include "platform/win/environment_place.h"
#include "platform/win/file_io.h"
#include "platform/win/machine_root.h"

namespace quor::win {
namespace {

namespace chr = std::chrono;

using Ticks = LONGLONG;  // signed 100-ns units since 1970, for arithmetic
constexpr Ticks kTicksPerDay = 86'400LL * 10'000'000LL;
constexpr ULONGLONG kMaxFileTime = 0x7FFF'FFFF'FFFF'FFFFULL;  // larger values are no time

std::filesystem::path lock_file() { return machine_root() / "clock_locked"; }

Ticks host_now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<Ticks>(now.tv_sec) * 10'000'000LL + now.tv_nsec / 100;
}

// Whether TZ is in the environment (its text the C library reads itself,
// at tzset). A walk of the environment costs more than the rest of a clock
// read, so each thread keeps where TZ stood at its last look.
class ZoneLook {
public:
    bool zone_set() {
        if (!place_.still_holds()) place_ = EnvironmentPlace::of("TZ=");
        return place_.present;
    }

private:
    EnvironmentPlace place_;
};

// Seconds that local time is ahead of UTC at `utc`, from TZ (none: UTC).
long zone_offset_seconds(Ticks utc) {
    thread_local ZoneLook zone;
    if (!zone.zone_set()) return 0;
    // The C library reads TZ again only here: it may have changed, or been
    // changed and set back after another zone was read.
    ::tzset();
    const std::time_t seconds = static_cast<std::time_t>(utc / 10'000'000LL);
    std::tm parts{};
    if (::localtime_r(&seconds, &parts) == nullptr) return 0;
    return parts.tm_gmtoff;
}

Ticks to_unix_ticks(ULONGLONG file_time) { return static_cast<Ticks>(file_time) - static_cast<Ticks>(kUnixEpochTicks); }
ULONGLONG to_file_time(Ticks unix_ticks) { return static_cast<ULONGLONG>(unix_ticks + static_cast<Ticks>(kUnixEpochTicks)); }

Ticks floor_div(Ticks a, Ticks b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A date as system_time_from keeps it: the day number in the high half,
// then the year, the day of the week, the month and the day.
constexpr std::uint64_t pack_date(Ticks day) {
    const chr::sys_days date{chr::days{day}};
    const chr::year_month_day ymd{date};
    return static_cast<std::uint64_t>(day) << 32 | static_cast<std::uint64_t>(static_cast<int>(ymd.year())) << 16 |
           chr::weekday{date}.c_encoding() << 12 | static_cast<unsigned>(ymd.month()) << 8 |
           static_cast<unsigned>(ymd.day());
}

SYSTEMTIME system_time_from(Ticks unix_ticks) {
    // Clocks read the same day again and again: its date is made once.
    static std::atomic<std::uint64_t> last_date{pack_date(0)};
    const Ticks day = floor_div(unix_ticks, kTicksPerDay);
    std::uint64_t date = last_date.load(std::memory_order_relaxed);
    if (static_cast<std::int32_t>(date >> 32) != day) {
        date = pack_date(day);
        last_date.store(date, std::memory_order_relaxed);
    }
    // Within a day the milliseconds fit 32 bits.
    const auto ms = static_cast<std::uint32_t>((unix_ticks - day * kTicksPerDay) / 10'000);
    return SYSTEMTIME{static_cast<WORD>(date >> 16),
                      static_cast<WORD>(date >> 8 & 0xF),
                      static_cast<WORD>(date >> 12 & 0xF),
                      static_cast<WORD>(date & 0xFF),
                      static_cast<WORD>(ms / 3'600'000),
                      static_cast<WORD>(ms / 60'000 % 60),
                      static_cast<WORD>(ms / 1'000 % 60),
                      static_cast<WORD>(ms % 1'000)};
}

std::optional<Ticks> unix_ticks_from(const SYSTEMTIME& time) {
    const chr::year_month_day ymd{chr::year{time.wYear}, chr::month{time.wMonth}, chr::day{time.wDay}};
    if (time.wYear < 1601 || time.wYear > 30827 || !ymd.ok() || time.wHour > 23 || time.wMinute > 59 ||
        time.wSecond > 59 || time.wMilliseconds > 999)
        return std::nullopt;
    const Ticks day = chr::sys_days{ymd}.time_since_epoch().count();
    const Ticks ms = ((time.wHour * 60LL + time.wMinute) * 60LL + time.wSecond) * 1000LL + time.wMilliseconds;
    return day * kTicksPerDay + ms * 10'000;
}

// Keeps a time inside what FILETIME and SYSTEMTIME can hold.
Ticks clamp_unix(Ticks unix_ticks) {
    return std::clamp(unix_ticks, -static_cast<Ticks>(kUnixEpochTicks), to_unix_ticks(kMaxFileTime));
}

Ticks machine_now() { return clamp_unix(host_now() + clock_offset()); }

Ticks local_from_utc(Ticks utc) { return clamp_unix(utc + zone_offset_seconds(utc) * 10'000'000LL); }

Ticks utc_from_local(Ticks local) {
    // The zone's offset depends on the UTC instant; two steps settle it
    // everywhere but inside a daylight-saving change.
    Ticks utc = local - zone_offset_seconds(local) * 10'000'000LL;
    return local - zone_offset_seconds(utc) * 10'000'000LL;
}

}  // namespace

ULONGLONG ticks_from_timespec(const timespec& time) {
    const Ticks unix_ticks = static_cast<Ticks>(time.tv_sec) * 10'000'000LL + time.tv_nsec / 100;
    return unix_ticks < -static_cast<Ticks>(kUnixEpochTicks) ? 0 : to_file_time(unix_ticks);
}

timespec timespec_from_ticks(ULONGLONG ticks) {
    const Ticks unix_ticks = to_unix_ticks(std::min(ticks, kMaxFileTime));
    const Ticks seconds = floor_div(unix_ticks, 10'000'000LL);
    return timespec{static_cast<std::time_t>(seconds), static_cast<long>((unix_ticks - seconds * 10'000'000LL) * 100)};
}

ULONGLONG machine_time_ticks() { return to_file_time(machine_now()); }

ULONGLONG machine_local_time_ticks() { return to_file_time(local_from_utc(machine_now())); }

}  // namespace quor::win

using namespace quor::win;

void GetSystemTime(LPSYSTEMTIME time) {
    if (time != nullptr) *time = system_time_from(machine_now());
}

void GetLocalTime(LPSYSTEMTIME time) {
    if (time != nullptr) *time = system_time_from(local_from_utc(machine_now()));
}

BOOL SetLocalTime(const SYSTEMTIME* time) {
    const auto local = time != nullptr ? unix_ticks_from(*time) : std::nullopt;
    if (!local) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st {};
    if (::stat(lock_file().c_str(), &st) == 0) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    const Ticks offset = utc_from_local(*local) - host_now();
    if (int error = write_clock_offset(offset); error != 0) {
        SetLastError(io::error_from_errno(error));
        return FALSE;
    }
    return TRUE;
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
    if (time != nullptr) *time = make_filetime(machine_time_ticks());
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local) {
    if (utc == nullptr || local == nullptr || filetime_ticks(*utc) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *local = make_filetime(to_file_time(local_from_utc(to_unix_ticks(filetime_ticks(*utc)))));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* time, LPSYSTEMTIME system) {
    if (time == nullptr || system == nullptr || filetime_ticks(*time) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *system = system_time_from(to_unix_ticks(filetime_ticks(*time)));
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system, LPFILETIME time) {
    const auto ticks = system != nullptr && time != nullptr ? unix_ticks_from(*system) : std::nullopt;
    if (!ticks) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *time = make_filetime(to_file_time(*ticks));
    return TRUE;
}
