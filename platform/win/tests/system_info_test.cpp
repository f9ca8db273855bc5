/*
 * Checks the tick counts, the performance counter, and the computer and user names as callers of
 * these functions see them. The tick tests shift the clock with a bias that the whole process
 * shares, instead of waiting for a real wrap, and the fixture sets it back to zero after each
 * test. The name tests follow the size argument, which goes in as room and comes back as a length.
 */
#include "platform/win/system_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "platform/win/winerror.h"

namespace {

class TickCountTest : public ::testing::Test {
protected:
    void TearDown() override { quor::win::set_tick_count_bias(0); }
};

TEST_F(TickCountTest, ThirtyTwoBitsWrapWhileSixtyFourDoNot) {
    const ULONGLONG now = GetTickCount64();
    // Put the 32-bit count 100 ms before its wrap.
    const ULONGLONG to_wrap = 0x100000000ull - (now & 0xFFFFFFFFull) - 100;
    quor::win::set_tick_count_bias(to_wrap);
    const DWORD before = GetTickCount();
    const ULONGLONG before64 = GetTickCount64();
    EXPECT_GE(before, 0xFFFFFFFFu - 200);
    // The low 32 bits stood at about 2^32 - 100, so 300 more lands them near 200. Unsigned
    // subtraction still gives 200 - (2^32 - 100) = 300 modulo 2^32.
    quor::win::set_tick_count_bias(to_wrap + 300);  // 300 ms later
    const DWORD after = GetTickCount();
    EXPECT_LT(after, before) << "wrapped";
    EXPECT_GE(static_cast<DWORD>(after - before), 300u) << "unsigned differences still measure";
    EXPECT_LT(static_cast<DWORD>(after - before), 2300u);
    EXPECT_GT(GetTickCount64(), before64 + 299);
    EXPECT_EQ(GetTickCount(), static_cast<DWORD>(GetTickCount64()));
}

TEST_F(TickCountTest, SleepAndCountersAgree) {
    LARGE_INTEGER frequency{}, start{}, end{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1'000'000'000);
    QueryPerformanceCounter(&start);
    const ULONGLONG ticks = GetTickCount64();
    Sleep(30);
    QueryPerformanceCounter(&end);
    EXPECT_GE(end.QuadPart - start.QuadPart, 30'000'000);
    EXPECT_GE(GetTickCount64() - ticks, 29u);  // whole milliseconds at either end
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(ComputerNameTest, NetBiosForm) {
    // The name is cut at the first dot and after 15 characters and raised to upper case. Each byte
    // outside ASCII turns into a hyphen, so the two UTF-8 bytes of the accented letter give two.
    struct Case {
        const char* host;
        const char* netbios;
    } cases[] = {
        {"bench-07", "BENCH-07"},
        {"lab.example.org", "LAB"},
        {"averyveryverylonghostname", "AVERYVERYVERYLO"},
        {"caf\xC3\xA9", "CAF--"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(quor::win::netbios_name(c.host), c.netbios) << c.host;
}

TEST(ComputerNameTest, BufferSizesInBothForms) {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &size));
    EXPECT_EQ(size, std::strlen(name));
    EXPECT_LE(size, MAX_COMPUTERNAME_LENGTH);

    char small[2] = {};
    DWORD small_size = sizeof small;
    // A one-character name and its terminator fit into two bytes, so the failure needs a longer
    // name.
    if (size >= 2) {
        EXPECT_FALSE(GetComputerNameA(small, &small_size));
        EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
        EXPECT_EQ(small_size, size + 1);
    }

    WCHAR wide[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD wide_size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(wide, &wide_size));
    EXPECT_EQ(std::u16string(wide), std::u16string(name, name + size));

    char user[UNLEN + 1] = {};
    DWORD user_size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &user_size));
    EXPECT_EQ(user_size, std::strlen(user) + 1) << "counts the terminator";
    DWORD none = 0;
    EXPECT_FALSE(GetUserNameA(nullptr, &none));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(none, user_size);
}

}  // namespace
