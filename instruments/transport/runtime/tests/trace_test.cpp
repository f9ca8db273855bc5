/*
 * Checks the text of trace lines at two levels. FormatTraceStamp and FormatTraceLine are called
 * directly with chosen ticks, so their output can be compared exactly. TraceError, TraceWarning
 * and Trace stamp with the running clock, so their lines are read back from the captured debug
 * output and compared by shape and message. That captured output is shared by the whole process,
 * which is why the tests reading it clear it first.
 */
#include "instruments/transport/runtime/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/debug_output.h"

namespace {

using quor::transport::FormatTraceLine;
using quor::transport::FormatTraceStamp;

// Builds the string from the returned length, so a wrong length shows up as a wrong text. The
// longest stamp, with a two-digit day, is 21 characters.
std::string stamp(DWORD ticks) {
    char out[64];
    const int length = FormatTraceStamp(ticks, out, sizeof out);
    return std::string(out, static_cast<std::size_t>(length));
}

// The attribute needs a declaration of its own, as GCC does not accept it in this place on a
// definition. It has the compiler check each test's arguments against its format.
std::string line(DWORD ticks, const char* prefix, const int* level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
std::string line(DWORD ticks, const char* prefix, const int* level, const char* format, ...) {
    char out[quor::transport::kTraceLineSize];
    va_list arguments;
    va_start(arguments, format);
    const std::size_t length = FormatTraceLine(out, ticks, prefix, level, format, arguments);
    va_end(arguments);
    // The returned length must point exactly at the terminating zero, also when the line was cut.
    EXPECT_EQ(out[length], '\0');
    return std::string(out, length);
}

std::vector<std::string> lines_with(const std::string& fragment) {
    std::vector<std::string> found;
    for (const std::string& l : quor::win::trace_lines())
        if (l.find(fragment) != std::string::npos) found.push_back(l);
    return found;
}

// "<prefix>[D d hh:mm:ss:mmm] :<message>"
bool is_stamped(const std::string& l, const std::string& prefix, const std::string& message) {
    // rfind with position 0 looks only at the start, which makes it a test for the prefix.
    if (l.rfind(prefix + "[", 0) != 0) return false;
    const std::size_t days_end = l.find(" d ", prefix.size());
    if (days_end == std::string::npos) return false;
    // The clock begins 3 characters after the match, past " d ", and is 12 long; the message part
    // therefore starts at 3 + 12 = 15. Colons must stand where the shape has them and digits
    // everywhere else.
    const std::string clock = l.substr(days_end + 3, 12);
    const std::string shape = "00:00:00:000";
    for (std::size_t i = 0; i < shape.size(); ++i)
        if ((shape[i] == ':') != (clock[i] == ':') ||
            (shape[i] == '0' && !std::isdigit(static_cast<unsigned char>(clock[i]))))
            return false;
    return l.substr(days_end + 15) == "] :" + message;
}

TEST(Trace, TheStampShowsDaysHoursMinutesSecondsAndMilliseconds) {
    // 93784005 ms is one day of 86400000, then 2 h, 3 min, 4 s and 5 ms. The largest 32-bit count
    // is a little over 49 days; one more wraps to 0 and the stamp starts again.
    const struct {
        DWORD ticks;
        const char* text;
    } cases[] = {
        {0, "[0 d 00:00:00:000] :"},
        {93'784'005, "[1 d 02:03:04:005] :"},
        {4'294'967'295u, "[49 d 17:02:47:295] :"},
        {static_cast<DWORD>(4'294'967'295u + 1u), "[0 d 00:00:00:000] :"},
    };
    for (const auto& c : cases) EXPECT_EQ(stamp(c.ticks), c.text) << c.ticks;
}

TEST(Trace, EachFunctionAddsItsPrefixBeforeTheStampedMessage) {
    EXPECT_EQ(line(93'784'005, "ERROR: %s\n", nullptr, "x"), "ERROR: [1 d 02:03:04:005] :x\n");
    EXPECT_EQ(line(0, "WARNING: %s\n", nullptr, "n=%d", 7), "WARNING: [0 d 00:00:00:000] :n=7\n");
    const int level = -1;
    EXPECT_EQ(line(0, "TRACE level %d: %s\n", &level, "y"), "TRACE level -1: [0 d 00:00:00:000] :y\n");
}

TEST(Trace, TheSinkReceivesOneLinePerCall) {
    quor::win::clear_trace();
    EXPECT_TRUE(TraceError("Sector %d Not Blank", 3));
    EXPECT_TRUE(TraceError("ERROR: Sector %d Not Blank", 4));
    EXPECT_TRUE(Trace(0, "level zero"));
    EXPECT_TRUE(Trace(1, "level one"));
    EXPECT_TRUE(TraceWarning("careful"));
    const std::vector<std::string> all = quor::win::trace_lines();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_TRUE(is_stamped(all[0], "ERROR: ", "Sector 3 Not Blank")) << all[0];
    // A message that already begins with "ERROR: " keeps it: the prefix is added regardless, so
    // the word appears on both sides of the stamp.
    EXPECT_NE(all[1].find("] :ERROR: Sector 4 Not Blank"), std::string::npos) << all[1];
    EXPECT_EQ(all[1].rfind("ERROR: [", 0), 0u);
    EXPECT_EQ(all[2].rfind("TRACE level 0: [", 0), 0u);
    EXPECT_EQ(all[3].rfind("TRACE level 1: [", 0), 0u);
    EXPECT_EQ(all[4].rfind("WARNING: [", 0), 0u);
}

TEST(Trace, ALongMessageIsCutToOneLineThatKeepsItsNewline) {
    const std::string long_text(1000, 'a');
    const std::string cut = line(0, "ERROR: %s\n", nullptr, "%s", long_text.c_str());
    // 255 characters and the terminating zero fill the line buffer. The newline takes the place of
    // the last character that would have fitted, so the cut does not lose it.
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut.back(), '\n');
    EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 1);

    quor::win::clear_trace();
    TraceWarning("%s", long_text.c_str());
    const auto all = quor::win::trace_lines();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_LE(all[0].size(), 255u);
}

TEST(Trace, APercentSignGivenToPercentSComesOutUnchanged) {
    // The finished message is passed on as an argument, not as a format, so "%d" and "%s" inside
    // it are not expanded a second time.
    EXPECT_EQ(line(0, "ERROR: %s\n", nullptr, "%s", "C:\\100%d\\%s"), "ERROR: [0 d 00:00:00:000] :C:\\100%d\\%s\n");
    EXPECT_EQ(line(0, "ERROR: %s\n", nullptr, "no conversions"), "ERROR: [0 d 00:00:00:000] :no conversions\n");
}

TEST(Trace, NarrowTextIsWindows1252) {
    quor::win::clear_trace();
    TraceError("key \xA7 name \xB5");
    const auto found = lines_with("key ");
    ASSERT_EQ(found.size(), 1u);
    // The single bytes A7 and B5 stand for U+00A7 and U+00B5, each of which takes two bytes in
    // UTF-8.
    EXPECT_NE(found[0].find("key \xC2\xA7 name \xC2\xB5"), std::string::npos) << found[0];
}

TEST(Trace, LinesOfEightThreadsNeverMix) {
    quor::win::clear_trace();
    constexpr int kThreads = 8;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Each thread repeats its own letter, A to H. With prefix and stamp, 200 letters stay
            // below the 255 limit, so a length other than 200 means a damaged line, not a cut one.
            const std::string body(200, static_cast<char>('A' + t));
            for (int i = 0; i < kLines; ++i) TraceWarning("%s", body.c_str());
        });
    }
    for (auto& thread : threads) thread.join();
    const auto all = quor::win::trace_lines();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kLines));
    for (const std::string& l : all) {
        const std::size_t start = l.find("] :") + 3;
        ASSERT_EQ(l.size() - start, 200u) << l;
        // Every character from the start of the message must equal the first; a foreign letter
        // would show that two threads' lines had mixed.
        EXPECT_EQ(l.find_first_not_of(l[start], start), std::string::npos) << l;
    }
}

}  // namespace
