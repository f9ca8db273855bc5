/*
 * Checks the conversions between DATE, SYSTEMTIME, FILETIME and text, mostly from tables whose
 * rows are converted one way, compared, and converted back. A DATE counts days from 30 December
 * 1899, with the time of day as its fraction; a FILETIME counts steps of 100 nanoseconds from 1
 * January 1601. The rows sit at the ends of the valid ranges and around the zero day, where the
 * sign and the rounding matter. Separate tests feed values just outside the ranges and check how
 * each function reports failure.
 */
#include "platform/com/datetime.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/bstr.h"
#include "platform/win/winerror.h"

using namespace quor::com;

namespace {

// Before the zero day the fraction still counts forward from midnight. So -1.25 is day -1, 29
// December, plus a quarter day, 06:00, and not 18:00 on the 28th.
struct Moment {
    DATE date;
    SYSTEMTIME time;  // year, month, day of week, day, hour, minute, second, ms
};

// Calendar points on both sides of the epoch and at the ends of the range.
const Moment kMoments[] = {
    {0.0, {1899, 12, 6, 30, 0, 0, 0, 0}},
    {1.0, {1899, 12, 0, 31, 0, 0, 0, 0}},
    {0.75, {1899, 12, 6, 30, 18, 0, 0, 0}},
    {-1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
    {-0.0 - 2.5, {1899, 12, 4, 28, 12, 0, 0, 0}},
    {36526.0, {2000, 1, 6, 1, 0, 0, 0, 0}},
    {36585.0, {2000, 2, 2, 29, 0, 0, 0, 0}},
    {45292.0 + 45296.0 / 86400, {2024, 1, 1, 1, 12, 34, 56, 0}},
    {-657434.0, {100, 1, 5, 1, 0, 0, 0, 0}},
    {2958465.0 + 86399.0 / 86400, {9999, 12, 5, 31, 23, 59, 59, 0}},
};

// Compares field by field, so a failure names the field that differs; the day of the week is
// included although it follows from the date.
void expect_same_time(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    EXPECT_EQ(a.wYear, b.wYear);
    EXPECT_EQ(a.wMonth, b.wMonth);
    EXPECT_EQ(a.wDay, b.wDay);
    EXPECT_EQ(a.wDayOfWeek, b.wDayOfWeek);
    EXPECT_EQ(a.wHour, b.wHour);
    EXPECT_EQ(a.wMinute, b.wMinute);
    EXPECT_EQ(a.wSecond, b.wSecond);
    EXPECT_EQ(a.wMilliseconds, b.wMilliseconds);
}

TEST(VariantTime, BothWays) {
    for (const auto& m : kMoments) {
        SCOPED_TRACE(m.date);
        SYSTEMTIME t{};
        ASSERT_TRUE(VariantTimeToSystemTime(m.date, &t));
        expect_same_time(t, m.time);
        DOUBLE back = 12345;
        // The table is const, so the call gets a copy it can take by plain pointer.
        SYSTEMTIME given = m.time;
        ASSERT_TRUE(SystemTimeToVariantTime(&given, &back));
        // The tolerance of 1e-9 day is about 86 microseconds, far below one second but above the
        // rounding error of a double this size.
        EXPECT_NEAR(back, m.date, 1e-9);
    }
}

TEST(VariantTime, RoundsToTheNearestSecond) {
    SYSTEMTIME t{};
    // 59.6 seconds round up to 60, which must carry into the minute and not appear as second 60.
    ASSERT_TRUE(VariantTimeToSystemTime(36526.0 + 59.6 / 86400, &t));
    EXPECT_EQ(t.wMinute, 1);
    EXPECT_EQ(t.wSecond, 0);
    ASSERT_TRUE(VariantTimeToSystemTime(36526.0 + 86399.7 / 86400, &t));  // into the next day
    EXPECT_EQ(t.wDay, 2);
    EXPECT_EQ(t.wHour, 0);
}

TEST(VariantTime, RejectsOutOfRange) {
    SYSTEMTIME t{};
    // One day before 1 January 100, the first day that is accepted; the next line is 1 January
    // 10000, one day after the last.
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &t));
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &t));
    // This is NaN. It compares false with both limits, so a check for too small or too large alone
    // would let it through.
    EXPECT_FALSE(VariantTimeToSystemTime(0.0 / 0.0, &t));
    EXPECT_FALSE(VariantTimeToSystemTime(0.0, nullptr));
    DOUBLE d = 0;
    const SYSTEMTIME bad[] = {
        {99, 12, 0, 31, 0, 0, 0, 0},  {10000, 1, 0, 1, 0, 0, 0, 0}, {2000, 13, 0, 1, 0, 0, 0, 0},
        {2000, 0, 0, 1, 0, 0, 0, 0},  {2001, 2, 0, 29, 0, 0, 0, 0}, {2000, 4, 0, 31, 0, 0, 0, 0},
        {2000, 1, 0, 0, 0, 0, 0, 0},  {2000, 1, 0, 1, 24, 0, 0, 0}, {2000, 1, 0, 1, 0, 60, 0, 0},
        {2000, 1, 0, 1, 0, 0, 60, 0},
    };
    // Each row breaks a single field. 2001-02-29, for instance, fails only because 2001 is not a
    // leap year.
    for (SYSTEMTIME b : bad) EXPECT_FALSE(SystemTimeToVariantTime(&b, &d)) << b.wYear << "-" << b.wMonth << "-" << b.wDay;
    SYSTEMTIME ok{2000, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToVariantTime(&ok, nullptr));
    EXPECT_FALSE(SystemTimeToVariantTime(nullptr, &d));
}

TEST(FileTime, BothWays) {
    // In the third row 12345670000 ticks are 1234.567 seconds, or 20 minutes and 34.567 seconds.
    // The last row is cut to whole milliseconds because SYSTEMTIME holds nothing finer and the way
    // back would not match.
    const struct {
        ULONGLONG ticks;
        SYSTEMTIME time;
    } cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {116444736000000000ull + 12345670000ull, {1970, 1, 4, 1, 0, 20, 34, 567}},
        {0x7FFFFFFFFFFFFFFFull / 10000 * 10000, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        // A FILETIME splits the 64-bit count: the cast keeps the low 32 bits, and the shift brings
        // down the high ones.
        const FILETIME ft{static_cast<DWORD>(c.ticks), static_cast<DWORD>(c.ticks >> 32)};
        SYSTEMTIME t{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &t));
        expect_same_time(t, c.time);
        // The largest FILETIME falls in the year 30828, so that row is read in one direction only.
        if (c.time.wYear <= 30827) {
            FILETIME back{};
            ASSERT_TRUE(SystemTimeToFileTime(&c.time, &back));
            EXPECT_EQ(back.dwLowDateTime, ft.dwLowDateTime);
            EXPECT_EQ(back.dwHighDateTime, ft.dwHighDateTime);
        }
    }
}

TEST(FileTime, RejectsBadInput) {
    SYSTEMTIME t{};
    // The top bit is set, which puts the count above 0x7FFFFFFFFFFFFFFF, the largest the table
    // above converts.
    FILETIME ft{0xFFFFFFFFu, 0x80000000u};
    // Cleared first, so the code read afterwards must come from this call and not from an earlier
    // one.
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&ft, &t));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The year before the FILETIME epoch, a millisecond count of 1000, and 30 February.
    const SYSTEMTIME bad[] = {{1600, 12, 0, 31, 0, 0, 0, 0}, {2000, 1, 0, 1, 0, 0, 0, 1000}, {2000, 2, 0, 30, 0, 0, 0, 0}};
    for (const SYSTEMTIME& b : bad) {
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&b, &ft));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(SystemTimeToFileTime(nullptr, &ft));
    EXPECT_FALSE(FileTimeToSystemTime(nullptr, &t));
}

// Midnight is left out of the text of a whole date, and day zero leaves out the date: 0.0 is
// written as a time alone, 36526.0 as a date alone.
TEST(DateText, FormatsAndParses) {
    const struct {
        DATE date;
        const char16_t* text;
    } cases[] = {
        {0.0, u"12:00:00 AM"},
        {0.5 + 61.0 / 86400, u"12:01:01 PM"},
        {36526.0, u"1/1/2000"},
        {36526.0 + 13.0 / 24, u"1/1/2000 1:00:00 PM"},
        {-1.25, u"12/29/1899 6:00:00 AM"},
        {2958465.0, u"12/31/9999"},
        {-657434.0, u"1/1/100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        BSTR text = nullptr;
        ASSERT_EQ(VarBstrFromDate(c.date, 0, 0, &text), S_OK);
        EXPECT_EQ(bstr_view(text), c.text);
        // VarBstrFromDate allocates the text and the caller frees it. An ASSERT between the two
        // would leave it behind, so the comparison is an EXPECT.
        SysFreeString(text);
        DATE back = 7;
        ASSERT_EQ(VarDateFromStr(c.text, 0, 0, &back), S_OK);
        EXPECT_NEAR(back, c.date, 1e-9);
    }
}

// With AM or PM the hour must lie on the 12-hour clock: 12:30 AM is half an hour after midnight,
// and 0:00 PM is rejected. A date needs all three parts and a time needs its minutes.
TEST(DateText, ReadsTheDocumentedVariants) {
    const struct {
        const char16_t* text;
        double date;  // < -1e6 for "rejected"
    } cases[] = {
        {u"\t1/1/2000 18:30 ", 36526.0 + 18.5 / 24},
        {u"01/01/2000 06:30:15 pm", 36526.0 + (18.5 * 3600 + 15) / 86400},
        {u"12:30 AM", 0.5 / 24},
        {u"1/1/2000 12:00 PM", 36526.5},
        {u"1/1/2000 0:00 PM", -2e6},
        {u"1/1/2000 6:00:", -2e6},
        {u"1/1/2000  ", 36526.0},
        {u"1/1/2000x", -2e6},
        {u"1/1", -2e6},
        {u"1/1/10000", -2e6},
        {u"13/1/2000", -2e6},
        {u"6", -2e6},
        {u"", -2e6},
        {u"1/1/2000 6:00 AM PM", -2e6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        DATE date = 0;
        const HRESULT result = VarDateFromStr(c.text, 0, 0, &date);
        // The marker -2e6 lies below the earliest valid date, -657434, so no real expectation can
        // be mistaken for a rejection.
        if (c.date < -1e6) {
            EXPECT_EQ(result, DISP_E_TYPEMISMATCH);
        } else {
            ASSERT_EQ(result, S_OK);
            EXPECT_NEAR(date, c.date, 1e-9);
        }
    }
    // Both may stay unset: the calls below are expected to fail, and nothing reads the outputs.
    DATE date;
    BSTR text;
    EXPECT_EQ(VarDateFromStr(nullptr, 0, 0, &date), E_INVALIDARG);
    EXPECT_EQ(VarDateFromStr(u"1/1/2000", 0, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(VarBstrFromDate(0, 0, 0, nullptr), E_INVALIDARG);
    // 3e6 is past 2958465, the last day that can be written.
    EXPECT_EQ(VarBstrFromDate(3e6, 0, 0, &text), E_INVALIDARG);
}

}  // namespace
