/*
 * Converts between DATE, SYSTEMTIME, FILETIME and month/day/year text. Dates pass through a count
 * of days since 1/1/1970, made by days_from_civil and undone by civil_from_days, and each format's
 * epoch is a constant on that scale. Parsing fills a SYSTEMTIME and leaves the range checks to
 * SystemTimeToVariantTime; formatting starts from VariantTimeToSystemTime. Of the conversions,
 * only the FILETIME pair sets the last error.
 */
#include "platform/com/datetime.h"

#include <cmath>
#include <cstdio>

#include "platform/com/bstr.h"
#include "platform/win/winerror.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr double kMinDate = -657434.0;  // 1/1/100
constexpr double kEndDate = 2958466.0;  // 1/1/10000, just past the last DATE

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1/1/1970 in the proleptic Gregorian calendar, counted in
// 400-year eras that begin on March 1st so that leap days fall last.
constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // January and February count as the end of the year before, because the shifted year starts in
    // March.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are moved down first: year -1 gives -400 /
    // 400 = era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April
    // (m = 1), 61 for May (m = 2).
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era has 146097 days, and 719468 moves the zero point to 1/1/1970. That date is year 1969
    // here, era 4, year of era 369, day of year 306, so day of era 135080, and 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

constexpr Civil civil_from_days(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    // The corrections remove leap days so that dividing by 365 finds the year. The last day of an
    // era, 146096, becomes 146096 - 100 + 4 - 1 = 145999 and gives year 399; uncorrected it would
    // give 400.
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Inverse of the month formula in days_from_civil: day 306 gives 1532 / 153 = 10, which is
    // January, and then day 306 - 306 + 1 = 1.
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    return {year_of_era + era * 400 + (month <= 2), month, day};
}

// DATE 0 is 12/30/1899, which is day -25569 on the 1970 scale.
constexpr std::int64_t kDateEpoch = days_from_civil(1899, 12, 30);
constexpr std::int64_t kFileTimeEpoch = days_from_civil(1601, 1, 1);
static_assert(civil_from_days(kDateEpoch).year == 1899 && civil_from_days(kDateEpoch).day == 30);

constexpr bool leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr unsigned days_in_month(std::int64_t year, unsigned month) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

bool valid_civil_time(const SYSTEMTIME& t, unsigned min_year, unsigned max_year) {
    // The month must be checked before days_in_month is called, since that uses it as an array
    // index.
    return t.wYear >= min_year && t.wYear <= max_year && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= days_in_month(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60;
}

// Fills `out` from days since 1/1/1970 and the seconds and milliseconds of that day.
void fill_system_time(std::int64_t days, std::int64_t seconds, unsigned milliseconds, SYSTEMTIME& out) {
    const Civil civil = civil_from_days(days);
    out.wYear = static_cast<WORD>(civil.year);
    out.wMonth = static_cast<WORD>(civil.month);
    out.wDay = static_cast<WORD>(civil.day);
    // For days before 1970 the remainder is negative, down to -6; adding 11 keeps the sum
    // positive. Day 0 gives 11 % 7 = 4, Thursday with Sunday as 0.
    out.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1/1/1970 was a Thursday
    out.wHour = static_cast<WORD>(seconds / 3600);
    out.wMinute = static_cast<WORD>(seconds / 60 % 60);
    out.wSecond = static_cast<WORD>(seconds % 60);
    out.wMilliseconds = static_cast<WORD>(milliseconds);
}

std::int64_t seconds_of_day(const SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; }

BOOL invalid_parameter() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Reads the text form of a DATE; see datetime.h.
class DateReader {
public:
    explicit DateReader(std::u16string_view text) : text_(text) {}

    std::optional<DATE> read() {
        skip_blanks();
        // The starting value is DATE 0 at midnight, so a time alone lands on day zero: "6:00 PM"
        // reads as 0.75.
        SYSTEMTIME t{1899, 12, 0, 30, 0, 0, 0, 0};
        const bool has_date = read_date(t);
        const bool gap = skip_blanks();
        // A time after a date needs a blank between them. In "1/2/20003:00" the year takes four
        // digits and the rest is left over, which fails the text below.
        const bool has_time = (!has_date || gap) && read_time(t);
        skip_blanks();
        if (malformed_ || (!has_date && !has_time) || pos_ != text_.size()) return std::nullopt;
        DOUBLE result = 0;
        // This call rejects impossible values such as 2/30/2000. Years are taken as written, so
        // "1/2/99" means year 99 and fails the minimum of 100.
        if (!SystemTimeToVariantTime(&t, &result)) return std::nullopt;
        return result;
    }

private:
    bool read_date(SYSTEMTIME& t) {
        const std::size_t start = pos_;
        const auto month = number(2);
        const bool first_slash = month && eat(u'/');
        const auto day = first_slash ? number(2) : std::nullopt;
        const auto year = day && eat(u'/') ? number(4) : std::nullopt;
        if (!year) {
            // Going back to the start lets read_time see the same digits: in "1:30" the 1 has
            // already been read as a month.
            pos_ = start;
            return false;
        }
        t.wMonth = static_cast<WORD>(*month), t.wDay = static_cast<WORD>(*day), t.wYear = static_cast<WORD>(*year);
        return true;
    }

    // A time that starts ("h:mm") but goes wrong marks the text malformed.
    bool read_time(SYSTEMTIME& t) {
        const std::size_t start = pos_;
        auto hour = number(2);
        const auto minute = hour && eat(u':') ? number(2) : std::nullopt;
        if (!minute) {
            pos_ = start;
            return false;
        }
        // The seconds may be left out, but a second colon with no digits after it is an error.
        const auto second = eat(u':') ? number(2) : std::optional<unsigned>(0);
        if (!second) return malformed();
        const std::size_t before_suffix = pos_;
        skip_blanks();
        if (const auto pm = meridiem()) {
            if (*hour < 1 || *hour > 12) return malformed();
            // 12 counts as 0 before the PM offset: 12 AM gives 0, 12 PM gives 12 and 3 PM gives
            // 15. Without a suffix the hour stays as read, and one above 23 is refused in
            // SystemTimeToVariantTime.
            hour = *hour % 12 + (*pm ? 12 : 0);
        } else {
            pos_ = before_suffix;
        }
        t.wHour = static_cast<WORD>(*hour), t.wMinute = static_cast<WORD>(*minute),
        t.wSecond = static_cast<WORD>(*second);
        return true;
    }

    // AM gives false, PM true, anything else no value.
    std::optional<bool> meridiem() {
        // Setting bit 0x20 turns an ASCII capital into its small letter, so "PM" and "pm" both
        // match.
        if (text_.size() - pos_ < 2 || (text_[pos_ + 1] | 0x20) != u'm') return std::nullopt;
        const char16_t first = text_[pos_] | 0x20;
        if (first != u'a' && first != u'p') return std::nullopt;
        pos_ += 2;
        return first == u'p';
    }

    std::optional<unsigned> number(std::size_t max_digits) {
        unsigned value = 0;
        std::size_t digits = 0;
        // The digit limit also bounds the value, at most 9999 for a year, so it fits a WORD.
        // Further digits stay unread.
        while (pos_ < text_.size() && digits < max_digits && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
            value = value * 10 + (text_[pos_++] - u'0');
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        return value;
    }

    bool eat(char16_t c) {
        if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
        return false;
    }

    bool skip_blanks() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && (text_[pos_] == u' ' || text_[pos_] == u'\t')) ++pos_;
        return pos_ > start;
    }

    bool malformed() {
        malformed_ = true;
        return false;
    }

    std::u16string_view text_;
    std::size_t pos_ = 0;
    bool malformed_ = false;
};

}  // namespace

INT VariantTimeToSystemTime(DOUBLE variant_time, LPSYSTEMTIME system_time) {
    if (!system_time || !quor::com::is_valid_date(variant_time)) return FALSE;
    const double whole = std::trunc(variant_time);
    // In a negative DATE only the whole part carries the sign; the fraction still counts forward
    // from midnight. -1.25 is 12/29/1899 at 6:00 AM.
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(variant_time - whole) * kSecondsPerDay));
    auto days = static_cast<std::int64_t>(whole) + kDateEpoch;
    // Rounding can reach a full day: 0.999999 is 86399.91 seconds, which rounds to 86400 and
    // becomes midnight of the next day. The year is checked afterwards because this step can pass
    // 12/31/9999.
    if (seconds == kSecondsPerDay) seconds = 0, ++days;
    if (civil_from_days(days).year > 9999) return FALSE;
    fill_system_time(days, seconds, 0, *system_time);
    return TRUE;
}

INT SystemTimeToVariantTime(LPSYSTEMTIME system_time, DOUBLE* variant_time) {
    if (!system_time || !variant_time || !valid_civil_time(*system_time, 100, 9999)) return FALSE;
    const auto& t = *system_time;
    const std::int64_t days = days_from_civil(t.wYear, t.wMonth, t.wDay) - kDateEpoch;
    // Before day zero the fraction is subtracted, matching VariantTimeToSystemTime: day -1 at 6:00
    // AM gives -1 - 0.25 = -1.25. Milliseconds are not carried over.
    const double fraction = static_cast<double>(seconds_of_day(t)) / kSecondsPerDay;
    *variant_time = days >= 0 ? days + fraction : days - fraction;
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time) {
    if (!system_time || !file_time || !valid_civil_time(*system_time, 1601, 30827) ||
        system_time->wMilliseconds >= 1000)
        return invalid_parameter();
    const auto& t = *system_time;
    const std::int64_t days = days_from_civil(t.wYear, t.wMonth, t.wDay) - kFileTimeEpoch;
    // Ticks are units of 100 ns. The product is signed, and the year limit of 30827 keeps it in
    // range, since 63 bits run out during 30828.
    const auto ticks =
        static_cast<std::uint64_t>(((days * kSecondsPerDay + seconds_of_day(t)) * 1000 + t.wMilliseconds) * 10000);
    file_time->dwLowDateTime = static_cast<DWORD>(ticks);
    file_time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
    if (!file_time || !system_time) return invalid_parameter();
    const std::uint64_t ticks = (std::uint64_t{file_time->dwHighDateTime} << 32) | file_time->dwLowDateTime;
    if (ticks > 0x7FFFFFFFFFFFFFFFull) return invalid_parameter();
    // Anything below a millisecond is cut off, not rounded.
    const std::uint64_t milliseconds = ticks / 10000;
    const std::uint64_t ms_per_day = kSecondsPerDay * 1000;
    const auto days = static_cast<std::int64_t>(milliseconds / ms_per_day) + kFileTimeEpoch;
    const std::uint64_t of_day = milliseconds % ms_per_day;
    fill_system_time(days, static_cast<std::int64_t>(of_day / 1000), static_cast<unsigned>(of_day % 1000),
                     *system_time);
    return TRUE;
}

namespace quor::com {

// NaN fails both comparisons, so it is refused before VariantTimeToSystemTime casts the value to
// an integer.
bool is_valid_date(DATE date) { return date >= kMinDate && date < kEndDate; }

std::optional<DATE> parse_date(std::u16string_view text) { return DateReader(text).read(); }

std::optional<std::u16string> format_date(DATE date) {
    SYSTEMTIME t{};
    if (!VariantTimeToSystemTime(date, &t)) return std::nullopt;
    // Day zero stands for "no date" and midnight for "no time", but something is always printed: 0
    // gives "12:00:00 AM", 36526 gives "1/1/2000" and 36526.75 gives "1/1/2000 6:00:00 PM".
    const bool has_date = !(t.wYear == 1899 && t.wMonth == 12 && t.wDay == 30);
    const bool has_time = !has_date || seconds_of_day(t) != 0;
    char buffer[48];
    int length = 0;
    if (has_date) length = std::snprintf(buffer, sizeof buffer, "%u/%u/%u", t.wMonth, t.wDay, t.wYear);
    if (has_time) {
        const unsigned hour = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
        length += std::snprintf(buffer + length, sizeof buffer - length, "%s%u:%02u:%02u %s", has_date ? " " : "",
                                hour, unsigned{t.wMinute}, unsigned{t.wSecond}, t.wHour < 12 ? "AM" : "PM");
    }
    return std::u16string(buffer, buffer + length);
}

}  // namespace quor::com

HRESULT VarDateFromStr(LPCOLESTR text, LCID, ULONG, DATE* date) {
    if (!text || !date) return E_INVALIDARG;
    const auto parsed = quor::com::parse_date(text);
    // *date is left untouched when the text cannot be read. The locale and flags play no part in
    // the result.
    if (!parsed) return DISP_E_TYPEMISMATCH;
    *date = *parsed;
    return S_OK;
}

HRESULT VarBstrFromDate(DATE date, LCID, ULONG, BSTR* text) {
    if (!text) return E_INVALIDARG;
    *text = nullptr;
    const auto formatted = quor::com::format_date(date);
    if (!formatted) return E_INVALIDARG;
    *text = quor::com::bstr_from_utf16(*formatted);
    return *text ? S_OK : E_OUTOFMEMORY;
}
