/*
 * Checks the debug output calls and the message box by what they leave in the trace and on
 * standard error. Both the trace and QUOR_TRACE belong to the whole process, so the fixture clears
 * them before each test; otherwise lines or settings from an earlier test would change the
 * outcome. Narrow and UTF-16 text goes in, and UTF-8 lines are compared: whole, by a part of their
 * text, or as captured standard error.
 */
#include "platform/win/debug_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "platform/win/damaged_files.h"
#include "platform/win/winerror.h"

namespace {

class DebugOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("QUOR_TRACE");
        quor::win::clear_trace();
    }
};

TEST_F(DebugOutputTest, LinesReachTheSink) {
    OutputDebugStringA("first\n");
    OutputDebugStringA("two\r\nlines");
    OutputDebugStringW(u"wide \u00B5s\n");
    // A null pointer adds no line, while the one call with "\r\n" inside gives two.
    OutputDebugStringA(nullptr);
    EXPECT_EQ(quor::win::trace_lines(), (std::vector<std::string>{"first", "two", "lines", "wide \xC2\xB5s"}));
    quor::win::clear_trace();
    EXPECT_TRUE(quor::win::trace_lines().empty());
}

TEST_F(DebugOutputTest, KeepsOnlyTheLatestLines) {
    for (std::size_t i = 0; i < quor::win::kTraceLineLimit + 5; ++i) OutputDebugStringA(std::to_string(i).c_str());
    auto lines = quor::win::trace_lines();
    ASSERT_EQ(lines.size(), quor::win::kTraceLineLimit);
    EXPECT_EQ(lines.front(), "5");
}

TEST_F(DebugOutputTest, GoesToStandardErrorOnlyWhenAsked) {
    ::testing::internal::CaptureStderr();
    OutputDebugStringA("quiet");
    ::setenv("QUOR_TRACE", "1", 1);
    // The variable counts at the time of the call: "quiet" came before it was set and stays off
    // standard error.
    OutputDebugStringA("loud");
    ::unsetenv("QUOR_TRACE");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "loud\n");
}

TEST_F(DebugOutputTest, WaitsForALineFromAnotherThread) {
    EXPECT_FALSE(quor::win::wait_for_trace("late", 0));
    // The line may come before or after the wait begins; both must end it.
    std::thread writer([] { OutputDebugStringA("a late line"); });
    EXPECT_TRUE(quor::win::wait_for_trace("late", 10000));
    writer.join();
}

TEST_F(DebugOutputTest, MessageBoxReportsAndAnswersWithTheDefaultButton) {
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_DEFBUTTON3, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
    };
    // A default button that the box lacks falls back to the first: MB_OK with MB_DEFBUTTON3 still
    // answers IDOK.
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxA(nullptr, "Module not found", "Chassis", c.type), c.answer) << c.type;
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("Module not found"), std::string::npos);
    }
    EXPECT_TRUE(quor::win::wait_for_trace("[Chassis]", 0));

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, u"Lamp \u00B5A", nullptr, MB_OK | MB_ICONERROR), IDOK);
    // A null caption shows as "Error". The literal is split because "\xB5A" would be read as one
    // longer hex escape.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MessageBox [Error] error: Lamp \xC2\xB5" "A\n");

    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", 0x7), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace

namespace {

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

// A damaged file is told once on standard error, with the program's
// prefix, whether or not tracing goes there too.
TEST_F(DebugOutputTest, ADamagedFileIsToldOnceOnStandardError) {
    quor::win::report_damage_on_standard_error("probe");
    int round = 0;
    for (const bool tracing : {false, true}) {
        if (tracing) ::setenv("QUOR_TRACE", "1", 1);
        const std::string file = "/tmp/settings-" + std::to_string(round++) + ".xml";
        ::testing::internal::CaptureStderr();
        quor::win::report_damaged_file(file, "checksum does not match", file, "");
        const std::string said = ::testing::internal::GetCapturedStderr();
        // The first count takes the message with any prefix, the second only with "probe: ". Both
        // being 1 rules out a second copy from tracing.
        EXPECT_EQ(Occurrences(said, "is damaged"), 1u) << said;
        EXPECT_EQ(Occurrences(said, "probe: " + file + " is damaged"), 1u) << said;
    }
    ::unsetenv("QUOR_TRACE");
    quor::win::report_damage_on_standard_error(nullptr);
}
