/*
 * Converts between narrow bytes and UTF-16 for Windows-1252 and UTF-8, and checks results, lengths
 * and error codes. `widen` and `narrow` first ask for the size, then convert into a buffer of that
 * size. Tests that care about buffers, terminators or the last error call the conversion functions
 * directly.
 */
#include "platform/com/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/winerror.h"

namespace {

// The first call has no buffer and returns the number of UTF-16 units needed; the second must
// write exactly that many. The byte length is passed explicitly, so embedded zeros survive and no
// terminator is added. `bytes` must not be empty, since a length of 0 is refused as an error.
std::u16string widen(UINT cp, const std::string& bytes, DWORD flags = 0) {
    const int size = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), size), size);
    return out;
}

// Works in two calls like `widen`. `used_default` goes to both of them and has to stay null for
// CP_UTF8, which rejects it.
std::string narrow(UINT cp, const std::u16string& text, BOOL* used_default = nullptr) {
    const int size =
        WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, used_default);
    std::string out(static_cast<std::size_t>(size), '\0');
    EXPECT_EQ(WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                                  used_default),
              size);
    return out;
}

TEST(Windows1252, EveryHighByteRoundTrips) {
    // CP_ACP is expected to behave as code page 1252, so both identifiers run the same checks.
    for (UINT cp : {CP_ACP, 1252u}) {
        std::string bytes;
        for (int b = 0x80; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
        const std::u16string wide = widen(cp, bytes);
        ASSERT_EQ(wide.size(), 128u);
        // Starts as TRUE so that a conversion that never writes the flag is noticed.
        BOOL used_default = TRUE;
        EXPECT_EQ(narrow(cp, wide, &used_default), bytes);
        EXPECT_FALSE(used_default);
    }
}

TEST(Windows1252, KnownMappings) {
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in this code page and map to the control
    // code of the same value. 0x80 does have one, U+20AC, so it does not map to U+0080.
    const struct {
        unsigned char byte;
        char16_t unit;
    } cases[] = {
        {0xB5, u'\u00B5'}, {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x8D, u'\u008D'}, {0x8F, u'\u008F'},
        {0x90, u'\u0090'}, {0x9D, u'\u009D'}, {0x9F, u'\u0178'}, {0x96, u'\u2013'}, {0xA0, u'\u00A0'},
        {0xFF, u'\u00FF'}, {0x41, u'A'},
    };
    for (const auto& c : cases) {
        // The cast to int makes the trace print a number instead of a raw character.
        SCOPED_TRACE(int{c.byte});
        EXPECT_EQ(widen(CP_ACP, std::string(1, static_cast<char>(c.byte))), std::u16string(1, c.unit));
        EXPECT_EQ(narrow(CP_ACP, std::u16string(1, c.unit)), std::string(1, static_cast<char>(c.byte)));
    }
}

TEST(Windows1252, UnmappableBecomesDefault) {
    BOOL used_default = FALSE;
    // U+0080 has no byte because 0x80 already means U+20AC, and U+4E2D lies outside the code page.
    // Each turns into one '?', and the flag reports it.
    EXPECT_EQ(narrow(CP_ACP, u"a\u0080b\u4E2D", &used_default), "a?b?");
    EXPECT_TRUE(used_default);
    char out[4] = {};
    const std::u16string text = u"\u2603x";
    // The caller's "#" replaces the usual '?'. Exactly 2 units were given, so no terminator is
    // counted and the result is read with its length.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text.data(), 2, out, 4, "#", nullptr), 2);
    EXPECT_EQ(std::string(out, 2), "#x");
}

TEST(Utf8, ConvertsAndReportsMalformedInput) {
    EXPECT_EQ(widen(CP_UTF8, "\xC2\xB5s \xE2\x82\xAC"), u"\u00B5s \u20AC");
    // U+1F600 takes two UTF-16 units, a surrogate pair, which must be joined into one four-byte
    // sequence.
    EXPECT_EQ(narrow(CP_UTF8, u"\u00B5s \U0001F600"), "\xC2\xB5s \xF0\x9F\x98\x80");
    // Without a flag the bad byte becomes U+FFFD. With MB_ERR_INVALID_CHARS the whole call fails,
    // even when it only asks for the size.
    EXPECT_EQ(widen(CP_UTF8, "a\xFF"), u"a\uFFFD");
    const char bad[] = "a\xFF";
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    const char16_t lone[] = u"\xD800";
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // UTF-8 has no default character to report, so asking whether one was used is a parameter
    // error.
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 1, nullptr, 0, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePage, ZeroTerminatedLengthCountsTheTerminator) {
    // A length of -1 reads up to the terminator and counts it: 3 characters plus 1. The UTF-8 case
    // below gives 2 bytes for U+00B5 plus 1.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    char16_t wide[4];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 4), 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00B5", -1, nullptr, 0, nullptr, nullptr), 3);
}

TEST(CodePage, BadArgumentsSetTheLastError) {
    char16_t wide[2];
    char bytes[2];
    // Each lambda gets both buffers and uses the one it needs, so a single table covers both
    // directions. They capture nothing, which lets them convert to a plain function pointer.
    const struct {
        int (*call)(char16_t* wide, char* bytes);
        DWORD error;
    } cases[] = {
        {[](char16_t* w, char*) { return MultiByteToWideChar(CP_ACP, 0, "abc", 3, w, 2); }, ERROR_INSUFFICIENT_BUFFER},
        {[](char16_t*, char* b) { return WideCharToMultiByte(CP_ACP, 0, u"abc", 3, b, 2, nullptr, nullptr); },
         ERROR_INSUFFICIENT_BUFFER},
        {[](char16_t* w, char*) { return MultiByteToWideChar(437, 0, "a", 1, w, 2); }, ERROR_INVALID_PARAMETER},
        {[](char16_t* w, char*) { return MultiByteToWideChar(CP_ACP, 0, nullptr, 1, w, 2); }, ERROR_INVALID_PARAMETER},
        {[](char16_t* w, char*) { return MultiByteToWideChar(CP_ACP, 0, "a", 0, w, 2); }, ERROR_INVALID_PARAMETER},
        {[](char16_t* w, char*) { return MultiByteToWideChar(CP_ACP, 0, "a", -2, w, 2); }, ERROR_INVALID_PARAMETER},
        {[](char16_t*, char*) { return MultiByteToWideChar(CP_ACP, 0, "a", 1, nullptr, 2); }, ERROR_INVALID_PARAMETER},
        {[](char16_t* w, char*) { return MultiByteToWideChar(CP_ACP, 0, "a", 1, w, -1); }, ERROR_INVALID_PARAMETER},
        {[](char16_t*, char* b) { return WideCharToMultiByte(CP_ACP, 0, nullptr, 1, b, 2, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {[](char16_t* w, char*) { return MultiByteToWideChar(CP_ACP, 0x100, "a", 1, w, 2); }, ERROR_INVALID_FLAGS},
        {[](char16_t* w, char*) { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, w, 2); },
         ERROR_INVALID_FLAGS},
        {[](char16_t*, char* b) {
             return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", 1, b, 2, nullptr, nullptr);
         },
         ERROR_INVALID_FLAGS},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Cleared for each case, or an error left by the previous row could satisfy the check.
        SetLastError(0);
        EXPECT_EQ(cases[i].call(wide, bytes), 0) << "case " << i;
        EXPECT_EQ(GetLastError(), cases[i].error) << "case " << i;
    }
}

}  // namespace
