/*
 * Checks the string helpers at their edges: empty and null sources, a count of zero, bytes above
 * 0x7F, results longer than 255 characters and resource strings that do not exist. The helpers
 * write into the caller's string or buffer, so the tests look at what is left there after success
 * and after failure.
 */
#include "remote/parser/string_utilities.h"

#include <gtest/gtest.h>

#include "platform/com/module.h"

using namespace quor::remote;

namespace {

const std::u16string kLongText(300, u'r');
// Must follow kLongText, which it reads while being initialized. Identifier 99 has to stay out:
// the tests use it as the missing one.
const quor::com::ModuleResources resources({{7, u"slot %d of %s"}, {8, kLongText}, {9, u"caf\u00e9"}});

}  // namespace

TEST(StringUtilities, Trim) {
    struct Case {
        const char* text;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"   ", "", ""},
        {"abc", "abc", "abc"},
        {" \t\r\nabc \v\f", "abc \v\f", " \t\r\nabc"},
        {"", "", ""},
        {"a b", "a b", "a b"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // no white space in the C locale
    };
    for (const auto& c : cases) {
        std::string left = c.text, right = c.text;
        TrimLeft(left);
        TrimRight(right);
        EXPECT_EQ(left, c.left) << '"' << c.text << '"';
        EXPECT_EQ(right, c.right) << '"' << c.text << '"';
    }
}

TEST(StringUtilities, CaseThroughTheClassicTable) {
    std::string text = "Volt\xB5 mW";
    MakeUpper(text);
    EXPECT_EQ(text, "VOLT\xB5 MW");
    MakeLower(text);
    EXPECT_EQ(text, "volt\xB5 mw");
}

TEST(StringUtilities, BoundedCopies) {
    char narrow[16];
    CopyString(narrow, "abcde", 3);
    EXPECT_STREQ(narrow, "abc");
    // A count of 0 means no limit, not an empty copy; only a null source empties the buffer.
    CopyString(narrow, "abcde", 0);
    EXPECT_STREQ(narrow, "abcde");
    CopyString(narrow, nullptr, 4);
    EXPECT_STREQ(narrow, "");

    WCHAR wide[16];
    AnsiToWide(wide, "\xB5s long", 2);
    EXPECT_EQ(std::u16string(wide), u"\u00B5s");
    AnsiToWide(wide, nullptr, 2);
    EXPECT_EQ(wide[0], u'\0');

    // The euro sign tells Windows-1252, where it is 0x80, from Latin-1, which has no place for it.
    WideToAnsi(narrow, u"\u00B5\u20ACx", 0);
    EXPECT_STREQ(narrow, "\xB5\x80x");  // Windows-1252
    WideToAnsi(narrow, u"abcdef", 4);
    EXPECT_STREQ(narrow, "abcd");
}

TEST(StringUtilities, Formatting) {
    std::string out;
    const std::string long_argument(300, 'q');
    Format(out, "<%s>", long_argument.c_str());
    EXPECT_EQ(out, "<" + long_argument + ">");
    Format(out, "%5.1f|%-3d|%x", 2.25, 7, 255u);
    // 2.25 is exact in binary, so the tie goes to the even digit, 2.2, padded to five places.
    EXPECT_EQ(out, "  2.2|7  |ff");
    const char* volatile null_text = nullptr;  // hidden from the compiler's format check
    Format(out, "%s", null_text);
    EXPECT_EQ(out, "(null)");  // as the C library writes it, without overrunning anything
}

TEST(StringUtilities, ResourceStrings) {
    std::string out = "kept";
    EXPECT_FALSE(LoadResourceString(out, 99));
    EXPECT_EQ(out, "kept");
    ASSERT_TRUE(LoadResourceString(out, 8));
    EXPECT_EQ(out.size(), 300u);
    ASSERT_TRUE(LoadResourceString(out, 9));
    EXPECT_EQ(out, "caf\xE9");

    FormatResource(out, 7, 3, "B");
    EXPECT_EQ(out, "slot 3 of B");
    out = "kept";
    // Like a failed load, a missing format leaves the text as it was.
    FormatResource(out, 99, 1);
    EXPECT_EQ(out, "kept");
}
