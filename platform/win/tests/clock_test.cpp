/*
 * Checks a settable machine clock that belongs to a root directory and runs apart from the host's
 * clock. The tests set it in this process, in a forked child or in a separate program, then read
 * it back here; some place files in the root that lock the clock or damage its offset. The rest
 * check conversions at fixed instants and the effect of TZ. Comparisons with a running clock allow
 * five seconds, while conversions must match to the tick.
 */
#include "platform/win/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "platform/win/tests/root_helpers.h"

namespace {

namespace chr = std::chrono;
using quor::test::kChildBound;

// Leaves the day of the week at 0 and checks nothing, so tests can also build impossible dates
// with it.
SYSTEMTIME at(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0) {
    return SYSTEMTIME{year, month, 0, day, hour, minute, second, ms};
}

// Seconds between the machine clock's local time and `expected`.
double distance(const SYSTEMTIME& expected) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME a{}, b{};
    // A failed conversion returns a distance far above the tolerance, so the caller's check fails
    // instead of passing on zeroed values.
    if (!SystemTimeToFileTime(&now, &a) || !SystemTimeToFileTime(&expected, &b)) return 1e9;
    // Tick counts are unsigned, so both become doubles before the subtraction; otherwise a clock
    // slightly behind `expected` would wrap to a huge value. One second is 1e7 ticks of 100 ns.
    return std::abs(static_cast<double>(quor::win::filetime_ticks(a)) - static_cast<double>(quor::win::filetime_ticks(b))) / 1e7;
}

double host_now_seconds() {
    return chr::duration<double>(chr::system_clock::now().time_since_epoch()).count();
}

// Clears TZ before a test, so that an inherited zone cannot shift local time, and again
// afterwards, so that a zone set by one test does not reach the next.
class ClockTest : public quor::test::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ::unsetenv("TZ");
    }
    void TearDown() override {
        ::unsetenv("TZ");
        TempRootTest::TearDown();
    }
};

TEST_F(ClockTest, SetLocalTimeMovesTheMachineClockOnly) {
    FILETIME before{};
    GetSystemTimeAsFileTime(&before);
    const double host = host_now_seconds();
    // Nothing has been set in this root yet, so the machine clock must agree with the host's.
    // Subtracting kUnixEpochTicks moves the origin from 1601 to 1970, which the host reading
    // counts from.
    EXPECT_NEAR(static_cast<double>(quor::win::filetime_ticks(before) - quor::win::kUnixEpochTicks) / 1e7, host, 5);

    const SYSTEMTIME wanted = at(2001, 2, 3, 4, 5, 6, 7);
    ASSERT_TRUE(SetLocalTime(&wanted));
    // The clock runs on after it is set, so the reading may be a little past `wanted`.
    EXPECT_LT(distance(wanted), 5);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2001);
    // `wanted` carried 0 here, so the 6 must have been worked out from the date.
    EXPECT_EQ(now.wDayOfWeek, 6);  // a Saturday
    EXPECT_NEAR(host_now_seconds(), host, 5);  // the host's clock did not move

    // Another process of the machine sees the same clock.
    pid_t child = quor::test::fork_child([] {
        // The child reports through its exit code, because a failed expectation inside it would
        // not reach the parent's test result.
        SYSTEMTIME seen{};
        GetLocalTime(&seen);
        return seen.wYear == 2001 && seen.wMonth == 2 ? 0 : 1;
    });
    EXPECT_EQ(quor::test::wait_child(child, kChildBound), 0);
}

// Each read keeps what it read; every setting by another process is seen
// by the next read all the same.
TEST_F(ClockTest, EachSettingByAnotherProcessIsSeenAtOnce) {
    for (const WORD year : {2003, 2004, 2005, 2006}) {
        // This read comes before the child's setting, so the process already holds an older value.
        // The year differs from the one before in each round, so a stale value cannot pass the
        // last check.
        SYSTEMTIME now{};
        GetLocalTime(&now);
        EXPECT_NE(now.wYear, year);
        pid_t child = quor::test::fork_child([year] {
            const SYSTEMTIME wanted = at(year, 1, 2);
            return SetLocalTime(&wanted) ? 0 : 1;
        });
        ASSERT_EQ(quor::test::wait_child(child, kChildBound), 0);
        GetLocalTime(&now);
        EXPECT_EQ(now.wYear, year);
    }
}

// A process of its own, started after this one read the clock, and each
// of its settings is seen by the next read here.
TEST_F(ClockTest, EachSettingByAnotherProgramIsSeenByTheNextRead) {
    for (const WORD year : {2011, 2012}) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        ASSERT_NE(now.wYear, year);
        // Asserted, because without the peer's setting the read below would prove nothing.
        ASSERT_EQ(quor::win::testing::run_to_end(QUOR_TEST_PEER, {"set-clock", std::to_string(year)}), 0u);
        GetLocalTime(&now);
        EXPECT_EQ(now.wYear, year);
    }
}

// Each machine root has its clock: a process that moves to another root
// reads that root's.
TEST_F(ClockTest, EachRootHasItsOwnClock) {
    const SYSTEMTIME wanted = at(2013, 3, 4);
    ASSERT_TRUE(SetLocalTime(&wanted));
    // The folder is not created here, so the clock has to cope with a root that does not exist
    // yet.
    const std::filesystem::path other = root_ / "other";
    ::setenv("QUOR_ROOT", other.c_str(), 1);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_NE(now.wYear, 2013);
    const SYSTEMTIME elsewhere = at(2014, 3, 4);
    ASSERT_TRUE(SetLocalTime(&elsewhere));
    ::setenv("QUOR_ROOT", root_.c_str(), 1);
    // Going back must give 2013 again: the setting made in the other root neither changed this
    // root's clock nor stays in use after the switch.
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2013);
}

TEST_F(ClockTest, SetLocalTimeChecksItsFields) {
    // Each entry breaks one rule: months 13 and 0, 29 February in a common year, 31 April, day 0,
    // hour 24, minute 60, second 60, millisecond 1000, and a date one day before 1601, where file
    // times begin.
    const SYSTEMTIME bad[] = {
        at(2001, 13, 1), at(2001, 0, 1), at(2001, 2, 29), at(2001, 4, 31), at(2001, 1, 0), at(2001, 1, 1, 24),
        at(2001, 1, 1, 0, 60), at(2001, 1, 1, 0, 0, 60), at(2001, 1, 1, 0, 0, 0, 1000), at(1600, 12, 31),
    };
    for (const auto& time : bad) {
        // Cleared in each round, so that the code left by the previous case cannot satisfy the
        // check below.
        SetLastError(0);
        EXPECT_FALSE(SetLocalTime(&time)) << time.wYear << "-" << time.wMonth << "-" << time.wDay << " " << time.wHour;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(SetLocalTime(nullptr));
    // The counterpart of the refused 29 February 2001: 2000 is divisible by 400 and so is a leap
    // year.
    const SYSTEMTIME leap = at(2000, 2, 29, 12);
    EXPECT_TRUE(SetLocalTime(&leap));
}

TEST_F(ClockTest, ALockedClockRefusesToBeSet) {
    // A file of this name in the root is what makes the setting fail.
    quor::test::write_bytes(root_ / "clock_locked", "");
    const SYSTEMTIME wanted = at(2001, 2, 3);
    EXPECT_FALSE(SetLocalTime(&wanted));
    EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
    // The error code alone is not enough; the clock must also be unmoved.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_NE(now.wYear, 2001);
}

// Each in a root of its own: a process reads a root's file again only
// after a setting.
TEST_F(ClockTest, ADamagedOffsetReadsAsNone) {
    int index = 0;
    // Among these are text that is no number, digits beyond the 64-bit range, and a number with
    // more text after it. The last shows that a valid beginning is not accepted by itself.
    for (const char* content : {"soon", "", "99999999999999999999999", "12 34"}) {
        const std::filesystem::path root = root_ / std::to_string(++index);
        std::filesystem::create_directories(root);
        ::setenv("QUOR_ROOT", root.c_str(), 1);
        quor::test::write_bytes(root / "clock_offset", content);
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        // With no usable offset the machine clock falls back to the host's time.
        EXPECT_NEAR(static_cast<double>(quor::win::filetime_ticks(now) - quor::win::kUnixEpochTicks) / 1e7,
                    host_now_seconds(), 5)
            << content;
    }
}

TEST_F(ClockTest, ConversionsBetweenFileTimeAndSystemTime) {
    // Ticks count 100 ns from 1 January 1601, so the first case is 0. The last is one millisecond,
    // or 10,000 ticks, short of 1 March 2000 at 125963424000000000. Days of the week count from
    // Sunday as 0.
    struct Case {
        SYSTEMTIME time;
        ULONGLONG ticks;
        WORD day_of_week;
    } cases[] = {
        {at(1601, 1, 1), 0, 1},                                   // a Monday
        {at(1970, 1, 1), quor::win::kUnixEpochTicks, 4},          // a Thursday
        {at(2000, 2, 29, 23, 59, 59, 999), 125963423999990000ULL, 2},
    };
    for (const auto& c : cases) {
        FILETIME file{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &file));
        EXPECT_EQ(quor::win::filetime_ticks(file), c.ticks);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
        // Compared with the case's own field, since `c.time` holds 0 for the day whatever the
        // date.
        EXPECT_EQ(back.wDayOfWeek, c.day_of_week);
    }
    // The top bit is set, so the value would be negative as a signed 64-bit count; the conversion
    // must refuse it.
    const FILETIME too_large = quor::win::make_filetime(0x8000000000000000ULL);
    SYSTEMTIME ignored{};
    EXPECT_FALSE(FileTimeToSystemTime(&too_large, &ignored));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ClockTest, LocalTimeIsUtcUnlessTzSaysOtherwise) {
    const FILETIME noon = quor::win::make_filetime(quor::win::kUnixEpochTicks + 12ULL * 3600 * 10'000'000);
    FILETIME local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&noon, &local));
    EXPECT_EQ(quor::win::filetime_ticks(local), quor::win::filetime_ticks(noon));

    ::setenv("TZ", "QST-2", 1);  // two hours ahead of UTC, no daylight saving
    ASSERT_TRUE(FileTimeToLocalFileTime(&noon, &local));
    // POSIX gives the offset as what is added to local time to reach UTC, so "-2" puts local time
    // ahead, here by 72,000,000,000 ticks.
    EXPECT_EQ(quor::win::filetime_ticks(local) - quor::win::filetime_ticks(noon), 2ULL * 3600 * 10'000'000);
    const SYSTEMTIME wanted = at(2010, 6, 1, 10, 0, 0);
    ASSERT_TRUE(SetLocalTime(&wanted));
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    // The setting was given in local time: 10:00 there, less two hours, is 8:00 UTC.
    EXPECT_EQ(utc.wHour, 8);
    EXPECT_LT(distance(wanted), 5);
}

// Each change of TZ takes effect at the next clock read, however the
// environment changed. The environment is an array of the test's own, so
// that each change is made in place, as the C library may make it.
TEST_F(ClockTest, EveryChangeOfTzTakesEffectAtTheNextRead) {
    // Writable arrays, because `environ` holds plain char pointers. The strings are used in place,
    // not copied, so they must outlive the steps.
    char a[] = "A=1", b[] = "B=2", ahead2[] = "TZ=QST-2", ahead5[] = "TZ=QST-5";
    char* entries[4] = {a, nullptr};
    char* other[] = {ahead5, nullptr};
    char** const saved = environ;
    // The order matters, as each step edits what the one before left. The removal moves the same
    // TZ string from slot 1 to slot 0, so the zone stays at 5 hours. "another array" also puts `b`
    // back into `entries`, which is why the final return to that array finds no TZ and expects 0.
    const struct {
        const char* change;
        std::function<void()> make;
        int hours_ahead;
    } steps[] = {
        {"none", [&] { environ = entries; }, 0},
        {"appended", [&] { entries[1] = ahead2, entries[2] = nullptr; }, 2},
        {"replaced", [&] { entries[1] = ahead5; }, 5},
        {"moved by a removal before it", [&] { entries[0] = ahead5, entries[1] = nullptr; }, 5},
        {"removed", [&] { entries[0] = nullptr; }, 0},
        {"appended to none", [&] { entries[0] = ahead2, entries[1] = nullptr; }, 2},
        {"removed again", [&] { entries[0] = a, entries[1] = b, entries[2] = nullptr; }, 0},
        {"in the place of the last", [&] { entries[1] = ahead5; }, 5},
        {"another array", [&] { entries[1] = b, environ = other; }, 5},
        {"the first again", [&] { environ = entries; }, 0},
    };
    const FILETIME noon = quor::win::make_filetime(quor::win::kUnixEpochTicks + 12ULL * 3600 * 10'000'000);
    for (const auto& step : steps) {
        step.make();
        FILETIME local{};
        // The result is kept and checked with EXPECT, not ASSERT: an early return would skip the
        // restore below and leave `environ` pointing at this function's dead arrays.
        const BOOL converted = FileTimeToLocalFileTime(&noon, &local);
        // Made signed, so that a local time behind UTC would show as a negative number.
        const LONGLONG ahead = static_cast<LONGLONG>(quor::win::filetime_ticks(local) - quor::win::filetime_ticks(noon));
        EXPECT_TRUE(converted) << step.change;
        EXPECT_EQ(ahead, step.hours_ahead * 3600LL * 10'000'000) << step.change;
    }
    // Must happen before the local arrays go out of scope and before TearDown changes the
    // environment.
    environ = saved;
}

}  // namespace
