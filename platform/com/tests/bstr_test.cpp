/*
 * Checks the BSTR functions against the memory layout callers rely on: a four-byte length before
 * the text and a zero after it. A table drives the allocators through null, empty, odd and
 * oversized input, and further tests cover reallocation in place and conversion to and from UTF-8.
 * Each test owns the strings it makes and frees them with SysFreeString, while bstr_view only
 * looks into them and must not outlive them.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quor::com;

namespace {

struct LengthCase {
    const char* name;
    BSTR (*make)();
    // Whole UTF-16 units, the byte length halved and rounded down: 5 bytes make 2 chars.
    UINT chars;
    UINT bytes;
    bool null;
};

// A null source with a count still allocates, and only a null source without one gives null. The
// oversized rows must fail before a size is computed that wraps: 0xFFFFFFFF units doubled in 32
// bits would be 0xFFFFFFFE.
const LengthCase kLengthCases[] = {
    {"null source", [] { return SysAllocString(nullptr); }, 0, 0, true},
    {"empty", [] { return SysAllocString(u""); }, 0, 0, false},
    {"text", [] { return SysAllocString(u"abc"); }, 3, 6, false},
    {"counted with zero inside", [] { return SysAllocStringLen(u"a\0b", 3); }, 3, 6, false},
    {"counted from null", [] { return SysAllocStringLen(nullptr, 4); }, 4, 8, false},
    {"empty counted from null", [] { return SysAllocStringLen(nullptr, 0); }, 0, 0, false},
    {"odd byte length", [] { return SysAllocStringByteLen("abc", 3); }, 1, 3, false},
    {"bytes from null", [] { return SysAllocStringByteLen(nullptr, 5); }, 2, 5, false},
    {"too long counted", [] { return SysAllocStringLen(nullptr, 0xFFFFFFFFu); }, 0, 0, true},
    {"just too long counted", [] { return SysAllocStringLen(nullptr, kBstrMaxBytes / 2 + 1); }, 0, 0, true},
    {"too long bytes", [] { return SysAllocStringByteLen(nullptr, 0x80000000u); }, 0, 0, true},
};

TEST(Bstr, LengthAndNullRules) {
    for (const auto& c : kLengthCases) {
        SCOPED_TRACE(c.name);
        BSTR b = c.make();
        EXPECT_EQ(b == nullptr, c.null);
        EXPECT_EQ(SysStringLen(b), c.chars);
        EXPECT_EQ(SysStringByteLen(b), c.bytes);
        if (b) {
            // The prefix holds the byte length and a zero unit follows the text.
            std::uint32_t prefix;
            // The length lies in the four bytes before the address a BSTR points to, and is copied
            // out byte by byte to avoid an aliased read.
            std::memcpy(&prefix, reinterpret_cast<const char*>(b) - 4, 4);
            EXPECT_EQ(prefix, c.bytes);
            EXPECT_EQ(reinterpret_cast<const char*>(b)[c.bytes], 0);
            EXPECT_EQ(bstr_view(b).size(), c.chars);
        }
        SysFreeString(b);
    }
}

TEST(Bstr, ZeroFilledWhenNoSource) {
    BSTR b = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(b, nullptr);
    // The count of 3 is needed, since a view made from the pointer alone would end at the first
    // zero.
    EXPECT_EQ(bstr_view(b), std::u16string_view(u"\0\0\0", 3));
    SysFreeString(b);
}

TEST(Bstr, EmbeddedZerosKeptInView) {
    BSTR b = SysAllocStringLen(u"x\0y", 3);
    EXPECT_EQ(bstr_view(b), std::u16string_view(u"x\0y", 3));
    EXPECT_EQ(to_utf8(b), "x");  // the pointer form stops at the first zero
    EXPECT_EQ(to_utf8(bstr_view(b)), std::string("x\0y", 3));
    SysFreeString(b);
}

TEST(Bstr, ReAllocReplacesAndAcceptsOverlap) {
    BSTR b = SysAllocString(u"hello world");
    // The source lies inside the string being replaced, with b + 6 at "world", so the old block
    // may be freed only after the copy is made.
    ASSERT_TRUE(SysReAllocString(&b, b + 6));
    EXPECT_EQ(bstr_view(b), u"world");
    ASSERT_TRUE(SysReAllocStringLen(&b, b, 3));
    EXPECT_EQ(bstr_view(b), u"wor");
    ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 2));
    EXPECT_EQ(SysStringLen(b), 2u);
    SysFreeString(b);
}

TEST(Bstr, ReAllocFailureLeavesTarget) {
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
    BSTR b = SysAllocString(u"keep");
    // The new string cannot be allocated, and the old one must survive, still owned by the caller.
    EXPECT_FALSE(SysReAllocStringLen(&b, nullptr, 0xFFFFFFFFu));
    EXPECT_EQ(bstr_view(b), u"keep");
    SysFreeString(b);
    SysFreeString(nullptr);  // harmless
}

TEST(Bstr, NullReadsAsEmpty) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_TRUE(bstr_view(nullptr).empty());
    // The cast selects the pointer form of to_utf8.
    EXPECT_EQ(to_utf8(static_cast<const OLECHAR*>(nullptr)), "");
}

struct Utf8Case {
    const char* utf8;
    std::u16string utf16;
};

// The samples take one to four bytes per character. The last one, U+1F600, becomes a surrogate
// pair of two UTF-16 units.
TEST(Bstr, Utf8RoundTrip) {
    const Utf8Case cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"\xC2\xB5s", u"\u00B5s"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(to_utf16(c.utf8), c.utf16);
        EXPECT_EQ(to_utf8(c.utf16), c.utf8);
        BSTR b = bstr_from_utf8(c.utf8);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(bstr_view(b), c.utf16);
        SysFreeString(b);
    }
}

TEST(Bstr, MalformedBecomesReplacement) {
    // Bytes that can start no valid sequence are replaced one by one, so C0 AF gives two marks,
    // while the valid but unfinished start E2 82 gives one. The first literal is split because
    // "\xFFb" would take the b as another hex digit.
    const Utf8Case cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xE2\x82", u"\uFFFD"},                // truncated
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(to_utf16(c.utf8), c.utf16);
    }
    // A surrogate without its partner, high or low, becomes EF BF BD, which is U+FFFD in UTF-8.
    EXPECT_EQ(to_utf8(std::u16string(u"x\xD800y")), "x\xEF\xBF\xBDy");
    EXPECT_EQ(to_utf8(std::u16string(u"\xDC00")), "\xEF\xBF\xBD");
}

}  // namespace
