/*
 * Checks the conversion of GUIDs to and from text, the creation of new GUIDs, and the task
 * allocator whose blocks carry the returned strings. One sample GUID goes through both directions,
 * so formatting and parsing are held to the same text. CLSIDFromString and IIDFromString take only
 * the braced form and differ in the error they report, while parse_guid also takes bare text.
 */
#include "platform/com/guid_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/task_memory.h"

using namespace quor::com;

namespace {

constexpr GUID kSample = "{4E2267AE-286A-4885-BE09-414C82575829}"_guid;

TEST(Guid, FormatsUpperCaseBraced) {
    EXPECT_EQ(to_string(kSample), "{4E2267AE-286A-4885-BE09-414C82575829}");
    EXPECT_EQ(to_string(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
    EXPECT_EQ(to_utf8(text), to_string(kSample));
    // The caller owns the returned string and frees it before text is reused for the next one.
    CoTaskMemFree(text);
    ASSERT_EQ(StringFromIID(kSample, &text), S_OK);
    CoTaskMemFree(text);
    EXPECT_EQ(StringFromCLSID(kSample, nullptr), E_INVALIDARG);

    // 32 hex digits, 4 hyphens and 2 braces make 38 characters, and the terminator makes 39. The
    // returned length counts the terminator, and a buffer one short yields 0.
    OLECHAR buffer[39];
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 39), 39);
    EXPECT_EQ(to_utf8(buffer), to_string(kSample));
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 38), 0);
    EXPECT_EQ(StringFromGUID2(kSample, nullptr, 39), 0);
}

TEST(Guid, ParsesTheBracedForm) {
    // Digits of either case pass. The invalid rows include a missing brace, a trailing character,
    // a wrong separator, a letter beyond F and a Unicode digit outside ASCII.
    const struct {
        const char16_t* text;
        bool valid;
    } cases[] = {
        {u"{4E2267AE-286A-4885-BE09-414C82575829}", true},
        {u"{4e2267ae-286a-4885-be09-414c82575829}", true},
        {u"4E2267AE-286A-4885-BE09-414C82575829", false},
        {u"{4E2267AE-286A-4885-BE09-414C82575829", false},
        {u"{4E2267AE-286A-4885-BE09-414C82575829}x", false},
        {u"{4E2267AE-286A-4885-BE09_414C82575829}", false},
        {u"{4E2267AG-286A-4885-BE09-414C82575829}", false},
        {u"{4E2267AE-286A-4885-BE09-414C8257582\u0660}", false},
        {u"", false},
        {u"Some.ProgID", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        // Both outputs start as the sample, so a failed parse must actively reset them to
        // GUID_NULL to pass.
        CLSID clsid = kSample;
        IID iid = kSample;
        EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.valid ? S_OK : CO_E_CLASSSTRING);
        EXPECT_EQ(IIDFromString(c.text, &iid), c.valid ? S_OK : E_INVALIDARG);
        EXPECT_EQ(clsid, c.valid ? kSample : GUID_NULL);
        EXPECT_EQ(iid, clsid);
    }
    CLSID clsid;
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(u"{4E2267AE-286A-4885-BE09-414C82575829}", nullptr), E_INVALIDARG);
    EXPECT_EQ(IIDFromString(nullptr, &clsid), E_INVALIDARG);
}

TEST(Guid, ParseAcceptsBareAndBracedText) {
    EXPECT_EQ(parse_guid("{4E2267AE-286A-4885-BE09-414C82575829}"), kSample);
    EXPECT_EQ(parse_guid("4e2267ae-286a-4885-be09-414c82575829"), kSample);
    // Braces come as a pair or not at all.
    EXPECT_FALSE(parse_guid("{4E2267AE-286A-4885-BE09-414C82575829"));
    EXPECT_FALSE(parse_guid(""));
    EXPECT_EQ(parse_guid(to_string(kSample)), kSample);
}

TEST(Guid, CreatesDistinctVersion4Guids) {
    std::set<GUID> seen;
    for (int i = 0; i < 64; ++i) {
        GUID g;
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        // The top four bits of Data3 hold the version, so 0x4abc >> 12 gives 4. The top two bits
        // of Data4[0] hold the variant, binary 10, so bytes 0x80 to 0xBF all mask to 0x80.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        seen.insert(g);
    }
    // The set drops duplicates, so a size of 64 means that no two were equal.
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

TEST(TaskMemory, AllocReallocFree) {
    // A request for zero bytes still returns a real block, which can be resized or freed.
    void* block = CoTaskMemAlloc(0);
    EXPECT_NE(block, nullptr);
    block = CoTaskMemRealloc(block, 64);
    ASSERT_NE(block, nullptr);
    static_cast<char*>(block)[63] = 1;
    EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr);  // freed
    // The call above released the block, so the pointer is replaced here before its next use. With
    // a null block, realloc acts as an allocation.
    block = CoTaskMemRealloc(nullptr, 8);
    EXPECT_NE(block, nullptr);
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
}

}  // namespace
