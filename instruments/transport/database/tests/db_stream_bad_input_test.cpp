// Streams over damaged, cut and random input: each read either gives a value
// or fails with an exception of the family, and never reads past its data.
// The buffers are exactly the size given, so the sanitizers see any overrun.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "instruments/transport/database/tests/stream_readers.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

using db_testing::ReadScript;

// A buffer of exactly `bytes`, so that a byte past it is outside the allocation.
struct ExactBuffer {
    // A std::string would have a readable terminator after its last byte and could hide an overrun
    // by one, hence the separate array. Empty input gives a valid array of length zero.
    explicit ExactBuffer(std::string_view bytes) : data(std::make_unique<char[]>(bytes.size())), size(bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    std::unique_ptr<char[]> data;
    std::size_t size;
};

// Runs the script over the bytes; true when it read to its end.
bool ReadBinary(std::string_view bytes, std::string_view script) {
    ExactBuffer buffer(bytes);
    DbBinaryStream stream(buffer.data.get(), static_cast<std::uint32_t>(buffer.size));
    // Only the family's exceptions count as an orderly failure; another kind leaves the function
    // and fails the test. After a failure the position must still lie within the data.
    try {
        ReadScript(stream, script);
        return true;
    } catch (const ExceptionBase&) {
        EXPECT_LE(stream.GetPosition(), buffer.size);
        return false;
    }
}

// A message of every kind of value, and the script that reads it.
std::string ValidMessage() {
    std::vector<char> buffer(200);
    DbBinaryStream out(buffer.data(), 200);
    out.Serialize("op", std::uint8_t{1});
    out.BeginObject(DbObjectIdentifier("Owner", "Object"));
    out.Serialize("s", std::string("text"));
    out.Serialize("d", 2.5);
    out.Serialize("f", 1.5f);
    out.Serialize("q", std::uint64_t{1} << 40);
    out.Serialize("u", 7u);
    out.Serialize("h", std::int16_t{-3});
    out.Serialize("c", std::uint8_t{9});
    out.Serialize("x", true);
    db_testing::PairContainer pair;
    pair.count = 4;
    pair.name = "pair";
    out.Serialize("k", pair);
    // Built from pointer and length, because the message has zero bytes in it and would be cut at
    // the first one otherwise.
    return {buffer.data(), out.GetSize()};
}
// One letter for each value ValidMessage writes, in the same order; a change to either needs the
// other changed too.
constexpr std::string_view kValidScript = "cosdfquHcxk";

TEST(DbBinaryStreamBadInput, EveryPrefixOfAMessageReadsOrFailsWithinIt) {
    const std::string message = ValidMessage();
    // The whole message has to read first. If script and message did not fit together, the
    // prefixes would fail for that reason and prove nothing.
    EXPECT_TRUE(ReadBinary(message, kValidScript));
    for (std::size_t length = 0; length < message.size(); ++length)
        EXPECT_FALSE(ReadBinary(std::string_view(message).substr(0, length), kValidScript)) << length;
}

TEST(DbBinaryStreamBadInput, RandomBytesReadOrFailWithinThem) {
    // A fixed seed gives the same rounds on every run, so a failure can be repeated.
    std::mt19937 random(20240);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 64, '\0');
        // About one byte in four is forced to zero, far more than chance would give.
        for (char& byte : bytes) byte = static_cast<char>(random() % 4 ? random() : 0);
        std::string script(1 + random() % 12, '\0');
        for (char& step : script) step = db_testing::kReaderSteps[random() % db_testing::kReaderSteps.size()];
        // The result is ignored, as both outcomes are allowed; the checks are the position test in
        // ReadBinary and the exact buffer.
        ReadBinary(bytes, script);
    }
}

// Text readers have no error path: nothing they read may throw.
void ReadText(std::string_view text, std::string_view script) {
    ExactBuffer buffer(text);
    DbTextStream stream(buffer.data.get(), static_cast<std::uint32_t>(buffer.size));
    EXPECT_NO_THROW(ReadScript(stream, script));
}

TEST(DbTextStreamBadInput, RandomTextsNeverThrowNorOverrun) {
    static const char* const kPieces[] = {
        "<A>", "</A>", "<B x='1'>", "</B>", "<Value>", "</Value>", "<State>", "</State>", "<Item id=\"2\"/>",
        "<Pair>", "</Pair>", "<Count>", "</Count>", "12", "-1", "1e999", "NaN", "INF", "&amp;", "&#0;", "&bad;",
        "<!--", "-->", "<![CDATA[", "]]>", "<?xml version='1.0'?>", "\xC3", "\xB5", "\xFF", "\x01", " ", "'", "\"",
        "<", ">", "=", "/"};
    std::mt19937 random(4711);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        // The number of pieces is drawn once, before the loop; drawn in the condition, it would
        // change at every step. One pick in eight is a single random byte instead of a piece.
        for (int i = 0, pieces = static_cast<int>(random() % 30); i < pieces; ++i)
            text += random() % 8 ? std::string(kPieces[random() % std::size(kPieces)])
                                 : std::string(1, static_cast<char>(random()));
        std::string script(1 + random() % 16, '\0');
        for (char& step : script) step = db_testing::kReaderSteps[random() % db_testing::kReaderSteps.size()];
        ReadText(text, script);
    }
}

// Objects written one after another; where each one's text ends.
std::string Records(int count, std::vector<std::size_t>& ends) {
    std::vector<char> buffer(4000, '\0');
    DbTextStream out(buffer.data(), 4000);
    for (int i = 0; i < count; ++i) {
        DbObjectIdentifier id("Owner", "Item");
        id.AddAttribute("id", std::to_string(i));
        out.BeginObject(id);
        out.SerializeInfo("State", std::uint8_t{3});
        // The name has to survive a round trip: < and & need escaping in markup, and 0xB5 alone is
        // not valid UTF-8, so it must be converted on the way out and back.
        out.Serialize("Name", std::string("n\xB5<&") + std::to_string(i));
        // Multiples of 0.25 are exact in binary, so the reader's value can be compared with plain
        // equality.
        out.Serialize("Rate", 0.25 * i);
        out.EndObject(id);
        ends.push_back(out.GetSize());
    }
    return {buffer.data(), out.GetSize()};
}

TEST(DbTextStreamBadInput, CutTextsGiveTheObjectsWholeBeforeTheCut) {
    std::vector<std::size_t> ends;
    const std::string text = Records(4, ends);
    for (std::size_t length = 0; length <= text.size(); ++length) {
        ExactBuffer buffer(std::string_view(text).substr(0, length));
        DbTextStream in(buffer.data.get(), static_cast<std::uint32_t>(length));
        std::size_t read = 0;
        // The guard ends the loop should the stream never report its end; ten is well above the
        // four records written.
        for (int guard = 0; guard < 10 && !in.IsAtEnd(); ++guard) {
            DbObjectIdentifier id("Owner", "");
            in.ReadObjectIdentifier(id);
            in.ReadBeginObject(id);
            std::string name;
            double rate = -1;
            // Both reads must succeed. An incomplete object should not get this far, since IsAtEnd
            // is expected to be true once no whole one is left.
            const bool whole = in.Deserialize("Name", name) && in.Deserialize("Rate", rate);
            in.ReadEndObject(id);
            EXPECT_TRUE(whole) << length;
            EXPECT_EQ(name, "n\xB5<&" + std::to_string(read)) << length;
            EXPECT_EQ(rate, 0.25 * static_cast<double>(read)) << length;
            ++read;
        }
        // Counts the ends at or before the cut, so a cut exactly at an end includes that object.
        // With ends at 100 and 200, a length of 99 gives 0, 100 gives 1 and 200 gives 2.
        const auto complete = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), length) - ends.begin());
        EXPECT_EQ(read, complete) << length;
    }
}

TEST(DbTextStreamBadInput, InvalidUtf8DropsTheObjectItIsIn) {
    // In turn: a lead byte without its continuation, a surrogate, an overlong form, a byte UTF-8
    // does not use, a code point above U+10FFFF, and a control character XML does not allow.
    for (const char* bad : {"\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xFF", "\xF4\x90\x80\x80", "\x01"}) {
        const std::string text = std::string("<A><V>1</V></A><B><V>x") + bad + "</V></B><C><V>3</V></C>";
        ExactBuffer buffer(text);
        DbTextStream in(buffer.data.get(), static_cast<std::uint32_t>(buffer.size));
        int a = 0, c = 0;
        std::string b = "unchanged";
        in.ReadBeginObject(DbIdentifier("A"));
        EXPECT_TRUE(in.Deserialize("V", a));
        in.ReadEndObject(DbIdentifier("A"));
        in.ReadBeginObject(DbIdentifier("B"));
        EXPECT_FALSE(in.Deserialize("V", b));
        in.ReadEndObject(DbIdentifier("B"));
        in.ReadBeginObject(DbIdentifier("C"));
        // What follows the bad bytes is not delivered either, though C is well formed by itself;
        // only A, complete before them, is read. Failed reads leave their targets as they were.
        EXPECT_FALSE(in.Deserialize("V", c));
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, "unchanged");
        EXPECT_EQ(c, 0);
    }
}

TEST(DbTextStreamBadInput, HundredThousandLevelsOfNesting) {
    // A reader that called itself once per level would need 100000 stack frames here, so depth
    // must not cost stack.
    constexpr int kLevels = 100000;
    std::string text;
    for (int i = 0; i < kLevels; ++i) text += "<a>";
    text += "<V>5</V>";
    ReadText(text, "tttsz");  // cut: nothing whole
    for (int i = 0; i < kLevels; ++i) text += "</a>";

    ExactBuffer buffer(text);
    DbTextStream in(buffer.data.get(), static_cast<std::uint32_t>(buffer.size));
    // Each level has to be entered by its own tag before V is found at the innermost one, and left
    // again before the stream counts as ended.
    for (int i = 0; i < kLevels; ++i) in.ReadBeginTag("a");
    int value = 0;
    EXPECT_TRUE(in.Deserialize("V", value));
    EXPECT_EQ(value, 5);
    for (int i = 0; i < kLevels; ++i) in.ReadEndTag("a");
    EXPECT_TRUE(in.IsAtEnd());
}

}  // namespace
