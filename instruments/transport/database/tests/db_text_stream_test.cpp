/*
 * Pins down the XML text that DbTextStream writes and how it reads such text back from a caller's
 * buffer. Writing tests compare the exact characters, while reading tests walk a document with
 * paired begin and end calls and check both the result and the target variable. A read reports
 * whether its element was found, not whether the text converted, and a target keeps its value when
 * nothing usable is there. Further tests cover lookup order among siblings, names outside ASCII,
 * buffers that are too small and text that is cut off.
 */
#include "instruments/transport/database/db_text_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "instruments/transport/database/db_object_identifier.h"
#include "instruments/transport/database/tests/test_container.h"
#include "instruments/transport/runtime/exceptions.h"
#include "platform/win/debug_output.h"

namespace {

using ::testing::HasSubstr;

// A buffer of text for a stream to read, with room to spare.
struct Text {
    // One byte more than the text is always allotted, so a zero follows it even when no capacity
    // is given.
    explicit Text(std::string_view text, std::size_t capacity = 0) : bytes(std::max(capacity, text.size() + 1), '\0') {
        std::copy(text.begin(), text.end(), bytes.begin());
    }
    // The stream is given a pointer into bytes, so the Text must outlive it.
    DbTextStream Stream() { return DbTextStream(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }
    std::vector<char> bytes;
};

// GetSize counts the text without its terminating zero, so the string compares directly with a
// literal.
std::string TextWritten(const DbTextStream& stream) {
    return {reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize()};
}

template <class T>
std::string TextOf(const T& value) {
    // The filler is not zero, so the terminator found after the text must have been written by the
    // stream.
    std::vector<char> buffer(256, 'Z');
    DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    stream.Serialize("V", value);
    EXPECT_EQ(buffer[stream.GetSize()], '\0') << "the text is terminated";
    return TextWritten(stream);
}

// What the text of a "V" element reads as, starting from `initial`.
template <class T>
T ReadAs(std::string_view text, T initial) {
    Text doc("<V>" + std::string(text) + "</V>");
    DbTextStream stream = doc.Stream();
    // Deserialize is expected to return true even for text that does not convert, because the
    // element itself was found. Callers therefore judge the conversion by comparing the returned
    // value with `initial`.
    EXPECT_TRUE(stream.Deserialize("V", initial)) << text;
    return initial;
}

// Writes the layout of a member, its state and then its value inside a tag of its own name.
// BeginTag and EndTag must get the same identifier.
void WriteMember(DbStream& stream, const char* name, std::uint8_t state, double value) {
    const DbDataIdentifier id(name);
    stream.BeginTag(id);
    stream.SerializeInfo("State", state);
    stream.Serialize("Value", value);
    stream.EndTag(id);
}

TEST(DbTextStream, MemberIsCompactTextWithStateAndValue) {
    std::vector<char> buffer(200, 'Z');
    DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    WriteMember(stream, "Rate", 3, 0.5);
    EXPECT_EQ(TextWritten(stream), "<Rate><State>3</State><Value>5.0000000000000000E-01</Value></Rate>");
    EXPECT_EQ(buffer[stream.GetSize()], '\0');
}

TEST(DbTextStream, NumbersAreWrittenInTheirFormats) {
    // Eight-bit integers are written as numbers, not as characters.
    EXPECT_EQ(TextOf(std::uint8_t{200}), "<V>200</V>");
    EXPECT_EQ(TextOf(std::int8_t{-1}), "<V>-1</V>");
    EXPECT_EQ(TextOf(std::uint16_t{65535}), "<V>65535</V>");
    EXPECT_EQ(TextOf(std::int16_t{-32768}), "<V>-32768</V>");
    EXPECT_EQ(TextOf(std::int32_t{-2}), "<V>-2</V>");
    EXPECT_EQ(TextOf(std::numeric_limits<std::uint64_t>::max()), "<V>18446744073709551615</V>");
    EXPECT_EQ(TextOf(std::numeric_limits<std::int64_t>::min()), "<V>-9223372036854775808</V>");
    EXPECT_EQ(TextOf(true), "<V>1</V>");
    // A float gets the same 17 significant digits as a double.
    EXPECT_EQ(TextOf(1.5f), "<V>1.5000000000000000E+00</V>");
    // The exponent has at least two digits and grows to three when it needs them, as in E+300
    // against E+00.
    EXPECT_EQ(TextOf(-1e300), "<V>-1.0000000000000001E+300</V>");
    EXPECT_EQ(TextOf(std::numeric_limits<double>::quiet_NaN()), "<V>NaN</V>");
    EXPECT_EQ(TextOf(std::numeric_limits<double>::infinity()), "<V>INF</V>");
    EXPECT_EQ(TextOf(-std::numeric_limits<float>::infinity()), "<V>-INF</V>");
    // An empty string becomes a single self-closing tag, not an open and close pair.
    EXPECT_EQ(TextOf(std::string()), "<V/>");
}

TEST(DbTextStream, ValuesRoundTrip) {
    std::vector<char> buffer(1000, '\0');
    DbTextStream out(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    out.Serialize("u64", std::numeric_limits<std::uint64_t>::max());
    out.Serialize("i64", std::numeric_limits<std::int64_t>::min());
    out.Serialize("i64max", std::numeric_limits<std::int64_t>::max());
    out.Serialize("d", 0.1);
    // The smallest denormal and 0.1 must come back bit for bit, which 17 significant digits are
    // enough for.
    out.Serialize("tiny", std::numeric_limits<double>::denorm_min());
    out.Serialize("f", 3.3f);
    out.Serialize("nan", std::numeric_limits<float>::quiet_NaN());
    out.Serialize("inf", std::numeric_limits<float>::infinity());
    out.Serialize("ninf", -std::numeric_limits<double>::infinity());
    // The string mixes markup characters, which need escaping, with two bytes above ASCII, which
    // need converting to UTF-8 and back.
    out.Serialize("s", std::string("a<b&\xB5 \"q\" \x80"));

    DbTextStream in(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    std::uint64_t u64 = 0;
    std::int64_t i64 = 0, i64max = 0;
    double d = 0, tiny = 0, ninf = 0;
    float f = 0, nan = 0, inf = 0;
    std::string s;
    // The reads follow the written order, and the && chain stops at the first element that is not
    // found.
    EXPECT_TRUE(in.Deserialize("u64", u64) && in.Deserialize("i64", i64) && in.Deserialize("i64max", i64max) &&
                in.Deserialize("d", d) && in.Deserialize("tiny", tiny) && in.Deserialize("f", f) &&
                in.Deserialize("nan", nan) && in.Deserialize("inf", inf) && in.Deserialize("ninf", ninf) &&
                in.Deserialize("s", s));
    EXPECT_EQ(u64, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(i64, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(i64max, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(tiny, std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(f, 3.3f);
    // NaN is unequal to itself, so it needs isnan where the others use EXPECT_EQ.
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(inf, std::numeric_limits<float>::infinity());
    EXPECT_EQ(ninf, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(s, "a<b&\xB5 \"q\" \x80");
}

TEST(DbTextStream, NumbersReadAsTheCLibraryScansThem) {
    EXPECT_EQ(ReadAs("5.0000000000000000E-001", 0.0), 0.5);  // three exponent digits
    EXPECT_EQ(ReadAs("5.0000000000000000E-01", 0.0f), 0.5f);
    EXPECT_EQ(ReadAs("INF", 0.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(ReadAs("-INF", 0.0f), -std::numeric_limits<float>::infinity());
    // Leading blanks and a plus sign are accepted, and in the next check the scan stops at the
    // first character that is not a digit.
    EXPECT_EQ(ReadAs(" +12", std::uint32_t{0}), 12u);
    EXPECT_EQ(ReadAs("12abc", std::int32_t{0}), 12);
    // 300 is 0x012C, whose low byte 0x2C is 44.
    EXPECT_EQ(ReadAs("300", std::uint8_t{0}), 44) << "read as 16 bits, kept to the low byte";
    // 200 is 0xC8, which as a signed byte is -56.
    EXPECT_EQ(ReadAs("200", std::int8_t{0}), -56);
    EXPECT_EQ(ReadAs("-1", std::int8_t{0}), -1);
    // Any number other than zero reads as true, not just 1.
    EXPECT_EQ(ReadAs("2", false), true);
    EXPECT_EQ(ReadAs("0", true), false);
    // Digits alone, up to each type's largest and past the length read at once.
    EXPECT_EQ(ReadAs("007", std::uint16_t{1}), 7);
    EXPECT_EQ(ReadAs("65535", std::uint16_t{1}), 65535);
    EXPECT_EQ(ReadAs("4294967295", std::uint32_t{1}), 4294967295u);
    // Eighteen nines are followed by the 19-digit and 20-digit maxima, so that long digit runs are
    // covered up to the limits of the 64-bit types.
    EXPECT_EQ(ReadAs("999999999999999999", std::int64_t{1}), 999999999999999999);
    EXPECT_EQ(ReadAs("9223372036854775807", std::int64_t{1}), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ReadAs("18446744073709551615", std::uint64_t{1}), std::numeric_limits<std::uint64_t>::max());
}

TEST(DbTextStream, TextThatDoesNotConvertLeavesTheTargetUnchanged) {
    // A minus sign makes the text unusable for an unsigned target; the value does not wrap to a
    // large number.
    for (const char* text : {"abc", "", "99999999999999999999", "-1", " ", "+", "-"})
        EXPECT_EQ(ReadAs(text, std::uint32_t{5}), 5u) << text;
    // This and the next two values are each one above the largest of their type, and they are
    // dropped, not clamped.
    EXPECT_EQ(ReadAs("4294967296", std::uint32_t{5}), 5u);
    EXPECT_EQ(ReadAs("9223372036854775808", std::int64_t{5}), 5);
    EXPECT_EQ(ReadAs("18446744073709551616", std::uint64_t{5}), 5u);
    EXPECT_EQ(ReadAs("70000", std::uint16_t{5}), 5);
    EXPECT_EQ(ReadAs("-40000", std::int16_t{5}), 5);
    // A byte is scanned as 16 bits: 70000 exceeds 65535 and is dropped, whereas 300 fits the scan
    // and is cut to 44.
    EXPECT_EQ(ReadAs("70000", std::uint8_t{5}), 5);
    EXPECT_EQ(ReadAs("99999999999", true), true);
    EXPECT_EQ(ReadAs("1e999", 2.0), 2.0);
    // 1e300 is a valid double but too large for a float, so the target's own type sets the limit.
    EXPECT_EQ(ReadAs("1e300", 2.0f), 2.0f);
    EXPECT_EQ(ReadAs("x1", 2.0), 2.0);
    EXPECT_EQ(ReadAs("-", 2.0f), 2.0f);
}

TEST(DbTextStream, NarrowTextIsWrittenAsEscapedUtf8AndReadBack) {
    EXPECT_EQ(TextOf(std::string("a<b&\xB5")), "<V>a&lt;b&amp;\xC2\xB5</V>");
    // Byte 0x80 is the euro sign in Windows-1252, U+20AC, which takes three bytes in UTF-8.
    EXPECT_EQ(TextOf(std::string("\x80>")), "<V>\xE2\x82\xAC&gt;</V>");
    // Control characters that XML cannot hold become '?', while tab and line feed stay. The
    // carriage return is written as a reference because a raw one would be lost in reading. The
    // literal is split so that the b is not taken as part of the hex escape.
    EXPECT_EQ(TextOf(std::string("a\x01" "b\x1F\tc\r\n")), "<V>a?b?\tc&#13;\n</V>");
    EXPECT_EQ(ReadAs("a\xCE\xA9z", std::string()), "a?z") << "a character Windows-1252 lacks";
    // A character beyond 16 bits still becomes one '?', not one for each of its UTF-8 bytes.
    EXPECT_EQ(ReadAs("&#x1F600;", std::string()), "?");
    EXPECT_EQ(ReadAs("<![CDATA[<x>]]>", std::string()), "<x>");
    // A raw CR LF pair reads as a single line feed, which is the XML rule for line ends.
    EXPECT_EQ(ReadAs("a\r\nb", std::string()), "a\nb");
    // Both kinds of line end survive together because the carriage return was written as a
    // reference.
    const std::string line_ends = "x\r\ny\tz\n";
    std::vector<char> buffer(100, '\0');
    DbTextStream out(buffer.data(), 100);
    out.Serialize("V", line_ends);
    DbTextStream in(buffer.data(), 100);
    std::string back;
    in.Deserialize("V", back);
    EXPECT_EQ(back, line_ends);
}

// A name is copied eight bytes at a time while it is plain ASCII; one with
// another byte anywhere, in a whole block or in the tail, is spelled as
// UTF-8 with its control characters as '?', and an element is read back by it.
TEST(DbTextStream, NamesOfEveryLengthAreSpelledAndReadBack) {
    // The lengths fall below, on and just past multiples of eight, and the special byte sits at
    // the start, inside a block, in the tail or, for the control character, at the last byte of
    // the second block.
    const struct {
        std::string name, spelled;
    } names[] = {
        {"R", "R"},
        {"EightChr", "EightChr"},
        {"NineChars", "NineChars"},
        {"SixteenCharsLong", "SixteenCharsLong"},
        {"\xB5s", "\xC2\xB5s"},
        {"Eight\xB5hr", "Eight\xC2\xB5hr"},
        {"EightChr\xB5", "EightChr\xC2\xB5"},
        {"SixteenCharsLon\x01x", "SixteenCharsLon?x"},
        {"EightChrEightChr_x", "EightChrEightChr_x"},
    };
    for (const auto& [name, spelled] : names) {
        std::vector<char> buffer(200, 'Z');
        DbTextStream out(buffer.data(), 200);
        // The outer element and both inner ones share the name, so the begin tag, the end tag, the
        // value and the self-closing form are all spelled from it.
        out.BeginTag(name);
        out.Serialize(name, std::uint8_t{7});
        out.Serialize(name, std::string());
        out.EndTag(name);
        const std::string open = "<" + spelled + ">", close = "</" + spelled + ">";
        EXPECT_EQ(TextWritten(out), open + open + "7" + close + "<" + spelled + "/>" + close) << spelled;
        EXPECT_EQ(buffer[out.GetSize()], '\0') << spelled;
        // A '?' is not allowed in an XML element name, so such a text can be written but is not
        // read back.
        if (spelled.find('?') != std::string::npos) continue;
        DbTextStream in(buffer.data(), 200);
        std::uint8_t value = 0;
        in.ReadBeginTag(name);
        EXPECT_TRUE(in.Deserialize(name, value)) << spelled;
        EXPECT_EQ(value, 7) << spelled;
    }
}

TEST(DbTextStream, IdentifierKeepsItsAttributesAndIsReadWithoutMoving) {
    std::vector<char> buffer(300, '\0');
    DbTextStream out(buffer.data(), 300);
    DbObjectIdentifier id("Owner", "InjectionFeedback");
    id.AddAttribute("frame", "data");
    // Quotes in an attribute are written as &quot; and the tab as a reference, since an XML reader
    // turns a raw tab in an attribute into a space.
    id.AddAttribute("note", "\"a\tb\"\xB5");
    out.BeginObject(id);
    out.SerializeInfo("State", std::uint8_t{3});
    out.EndObject(id);
    EXPECT_EQ(TextWritten(out),
              "<InjectionFeedback frame=\"data\" note=\"&quot;a&#9;b&quot;\xC2\xB5\"><State>3</State></InjectionFeedback>");

    DbTextStream in(buffer.data(), 300);
    for (int i = 0; i < 2; ++i) {  // reading the identifier does not move the cursor
        // The name and the attribute given here must both be replaced: "x" becomes the element's
        // name, and "stale" is gone because exactly two attributes remain.
        DbObjectIdentifier read("Owner", "x");
        read.AddAttribute("stale", "1");
        // False is the expected result here although the identifier is filled in, so it must not
        // be taken as a failure.
        EXPECT_FALSE(in.ReadObjectIdentifier(read));
        EXPECT_EQ(read.GetName(), "InjectionFeedback");
        ASSERT_EQ(read.GetAttributes().size(), 2u);
        EXPECT_EQ(read.GetAttribute("frame"), "data");
        EXPECT_EQ(read.GetAttribute("note"), "\"a\tb\"\xB5");
        EXPECT_EQ(read.GetFullName(), id.GetFullName());
    }
    std::uint8_t state = 0;
    // This also returns false, yet the object has been entered, as the State read on the next line
    // shows.
    EXPECT_FALSE(in.ReadBeginObject(id));
    EXPECT_TRUE(in.DeserializeInfo("State", state));
    EXPECT_EQ(state, 3);
}

TEST(DbTextStream, MembersAreReadInOrderThroughTheCursor) {
    std::vector<char> buffer(1000, '\0');
    DbTextStream out(buffer.data(), 1000);
    const DbObjectIdentifier id("Owner", "Object");
    out.BeginObject(id);
    out.SerializeInfo("State", std::uint8_t{2});
    // State and Value occur in both members, and State in the object too, so the values read back
    // show that each read stays inside the element that is open.
    WriteMember(out, "A", 3, 1.0);
    WriteMember(out, "B", 4, 2.0);
    out.Serialize("Extra", std::uint32_t{9});
    out.EndObject(id);

    DbTextStream in(buffer.data(), 1000);
    std::uint8_t object_state = 0, a_state = 0, b_state = 0;
    double a = 0, b = 0;
    std::uint32_t extra = 0;
    in.ReadBeginObject(id);
    in.DeserializeInfo("State", object_state);
    in.ReadBeginTag(DbDataIdentifier("A"));
    in.DeserializeInfo("State", a_state);
    in.Deserialize("Value", a);
    in.ReadEndTag(DbDataIdentifier("A"));
    in.ReadBeginTag(DbDataIdentifier("B"));
    in.DeserializeInfo("State", b_state);
    in.Deserialize("Value", b);
    EXPECT_TRUE(in.ReadEndTag(DbDataIdentifier("B")));
    // Extra is a direct child of the object, so it is found only if ReadEndTag has returned to the
    // object's level.
    EXPECT_TRUE(in.Deserialize("Extra", extra)) << "back in the object after its last member";
    EXPECT_TRUE(in.ReadEndObject(id));
    EXPECT_EQ(object_state, 2);
    EXPECT_EQ(a_state, 3);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b_state, 4);
    EXPECT_EQ(b, 2.0);
    EXPECT_EQ(extra, 9u);
    EXPECT_TRUE(in.IsAtEnd());
}

// Three records one after another, as a log holds them.
std::vector<char> ThreeObjects() {
    std::vector<char> buffer(1000, '\0');
    DbTextStream out(buffer.data(), 1000);
    for (int i = 1; i <= 3; ++i) {
        DbObjectIdentifier id("Owner", "Item");
        // All three objects have the same name; the id attribute is what tells them apart.
        id.AddAttribute("id", std::to_string(i));
        out.BeginObject(id);
        out.Serialize("Count", i);
        out.EndObject(id);
    }
    return buffer;
}

TEST(DbTextStream, SiblingObjectsAreReadOneByOneUntilTheEnd) {
    std::vector<char> buffer = ThreeObjects();
    DbTextStream in(buffer.data(), 1000);
    std::vector<std::string> read;
    // The limit of five ends the loop should the stream never report its end, so a fault shows as
    // a wrong list and not as a hang.
    while (!in.IsAtEnd() && read.size() < 5) {
        DbObjectIdentifier id("Owner", "");
        // The identifier is read first, without moving, and then used to enter and leave the same
        // object. Leaving it puts the cursor before the next sibling.
        in.ReadObjectIdentifier(id);
        int count = 0;
        in.ReadBeginObject(id);
        in.Deserialize("Count", count);
        in.ReadEndObject(id);
        read.push_back(id.GetAttribute("id") + "=" + std::to_string(count));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"1=1", "2=2", "3=3"}));
}

TEST(DbTextStream, MissingElementsFindNothingAndLaterOnesStillRead) {
    Text doc("<Object><A><Value>1</Value></A><C><Value>3</Value></C></Object><Next><Value>4</Value></Next>");
    DbTextStream in = doc.Stream();
    int a = 0, b = -1, c = 0, nested = -1, next = 0;
    in.ReadBeginObject(DbIdentifier("Object"));
    for (const auto& [name, target] : {std::pair{"A", &a}, std::pair{"B", &b}, std::pair{"C", &c}}) {
        in.ReadBeginTag(name);
        if (std::string_view(name) == "B") {  // inside the missing member, even deeper
            // Begin and end calls stay paired even where no element exists, so the stream can
            // count its way back out. Inside, nothing is found and IsAtEnd is true, although Value
            // exists in A and C.
            in.ReadBeginTag("Inner");
            EXPECT_FALSE(in.Deserialize("Value", nested));
            EXPECT_TRUE(in.IsAtEnd());
            in.ReadEndTag("Inner");
        }
        EXPECT_EQ(in.Deserialize("Value", *target), std::string_view(name) != "B") << name;
        // After B the cursor must be back inside Object, or C would not be found.
        in.ReadEndTag(name);
    }
    in.ReadEndObject(DbIdentifier("Object"));
    in.ReadBeginObject(DbIdentifier("Next"));
    in.Deserialize("Value", next);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(nested, -1);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(next, 4);
}

// A read looks at the element after the one found last first, then at the
// others: names that share a start, a name spelled other than itself, and
// reads out of the written order each find their own element.
TEST(DbTextStream, EachReadFindsItsOwnElementWhateverTheOrder) {
    // Take "a longer name first" on the document below: Abc gives 2, the search goes on past it to
    // the second Ab with 4, then wraps round to the first Ab with 1. In the last case the UTF-8
    // bytes are given as a name; they are converted once more and so match nothing.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, int>> reads;  // -1: nothing found
    } cases[] = {
        {"in order", {{"Ab", 1}, {"Abc", 2}, {"A\xB5", 3}, {"Ab", 4}}},
        {"a longer name first", {{"Abc", 2}, {"Ab", 4}, {"Ab", 1}}},
        {"a start of names only", {{"A", -1}, {"Ab", 1}}},
        {"a name longer than the next", {{"Ab", 1}, {"Abcd", -1}, {"Abc", 2}}},
        {"the narrow name first", {{"A\xB5", 3}, {"Ab", 4}, {"Abc", 2}}},
        {"the spelling is not the name", {{"A\xC2\xB5", -1}, {"A\xB5", 3}}},
    };
    for (const auto& [what, reads] : cases) {
        Text doc("<R><Ab>1</Ab><Abc>2</Abc><A\xC2\xB5>3</A\xC2\xB5><Ab>4</Ab></R>");
        // Each case starts with a new stream, because the position of the last find affects which
        // Ab comes next.
        DbTextStream in = doc.Stream();
        in.ReadBeginTag("R");
        for (const auto& [name, expected] : reads) {
            int value = -1;
            EXPECT_EQ(in.Deserialize(name, value), expected != -1) << what << ": " << name;
            EXPECT_EQ(value, expected) << what << ": " << name;
        }
    }
}

// An information value passed over leaves the stream where reading it
// would, whatever its text: the values read after it are the same, also
// where a name comes twice and the element found last decides.
TEST(DbTextStream, AnInfoPassedOverLeavesTheReadsAfterItAsReadingItWould) {
    const std::vector<std::vector<const char*>> cases = {
        {"State", "V", "State", "V", "V"},
        {"V", "State", "V"},
        {"State", "State", "V", "V"},
        {"Missing", "V", "State", "State", "V"},
        {"V", "V", "State", "V"},
    };
    // Each entry read as a value, or as an information value, read or passed over.
    const auto values = [](const std::vector<const char*>& names, bool pass_over) {
        // One State does not convert and one does not fit a byte, so the position must depend on
        // the element and not on its value. For State, V, State, V, V the values of V are 10, 20
        // and 30 either way.
        Text doc("<R><State>1</State><V>10</V><State>x</State><V>20</V><V>30</V><State>300</State><V>40</V></R>");
        DbTextStream in = doc.Stream();
        in.ReadBeginTag("R");
        std::vector<int> read;
        for (const char* name : names) {
            // Information entries stay at -1 in the result, so both runs give lists of equal
            // length that compare entry by entry.
            int value = -1;
            if (std::string_view(name) == "V") {
                in.Deserialize(name, value);
            } else if (pass_over) {
                in.SkipInfo(name);
            } else {
                std::uint8_t ignored = 0;
                in.DeserializeInfo(name, ignored);
            }
            read.push_back(value);
        }
        return read;
    };
    for (const auto& names : cases) EXPECT_EQ(values(names, true), values(names, false)) << names.size() << names[0];
}

// A name that differs from the next element's in one byte only, wherever
// it lies, is not taken for it.
TEST(DbTextStream, NamesThatDifferInOneByteAreToldApart) {
    // Seven bytes are less than one block of eight; nineteen are two blocks and a tail of three.
    for (const std::string base : {"Abcdefg", "EightChrEightChrAbc"}) {
        for (std::size_t at = 0; at < base.size(); ++at) {
            // At position 0 this gives "_bcdefg". An underscore may start an XML name, so the
            // document stays well formed wherever it is put.
            const std::string other = std::string(base).replace(at, 1, "_");
            for (const auto& [first, wanted] : {std::pair{other, base}, std::pair{base, other}}) {
                // The near match comes first, where the search looks first, so taking it by
                // mistake would give 1 and not 2.
                Text doc("<R><" + first + ">1</" + first + "><" + wanted + ">2</" + wanted + "></R>");
                DbTextStream in = doc.Stream();
                in.ReadBeginTag("R");
                int value = -1;
                EXPECT_TRUE(in.Deserialize(wanted, value)) << wanted;
                EXPECT_EQ(value, 2) << wanted << " after " << first;
            }
        }
    }
}

TEST(DbTextStream, ContainerWritesAndReadsItsOwnElements) {
    std::vector<char> buffer(200, '\0');
    DbTextStream out(buffer.data(), 200);
    db_testing::PairContainer pair;
    pair.count = 12;
    pair.name = "n";
    out.Serialize("Value", pair);
    // The container writes its own Pair element, and the name "Value" passed to Serialize does not
    // appear; reading accepts the same name all the same.
    EXPECT_EQ(TextWritten(out), "<Pair><Count>12</Count><Name>n</Name></Pair>");
    db_testing::PairContainer back;
    DbTextStream in(buffer.data(), 200);
    EXPECT_TRUE(in.Deserialize("Value", back));
    EXPECT_EQ(back.count, 12);
    EXPECT_EQ(back.name, "n");
}

// Whatever the capacity, a text either fits whole or fails, and the buffer's
// last byte (and all past it) stays the caller's.
TEST(DbTextStream, TextThatDoesNotFitFailsBeforeTheLastByte) {
    const std::string expected = "<Rate><State>3</State><Value>5.0000000000000000E-01</Value></Rate>";
    // The text has 66 characters. Capacities up to 66 fail, 67 holds the text but leaves no room
    // for a terminator, and 68 holds both, with the last byte untouched each time.
    for (std::uint32_t capacity = 1; capacity <= expected.size() + 2; ++capacity) {
        std::vector<char> buffer(capacity + 8, 'Z');
        DbTextStream stream(buffer.data(), capacity);
        bool failed = false;
        try {
            WriteMember(stream, "Rate", 3, 0.5);
        } catch (const ExceptionUnexpectedFailure& e) {
            EXPECT_STREQ(e.what(), "No enough room in buffer!");
            failed = true;
        }
        EXPECT_EQ(failed, capacity <= expected.size()) << capacity;
        // Nine bytes are the last one within the capacity and the eight past it.
        EXPECT_EQ(std::string(buffer.begin() + capacity - 1, buffer.end()), std::string(9, 'Z')) << capacity;
        const std::string written(buffer.data(), stream.GetSize());
        // What was written before the failure remains and must be a beginning of the full text.
        EXPECT_TRUE(expected.starts_with(written)) << capacity;
        // The terminator is expected only when it does not fall on the last byte.
        if (stream.GetSize() + 1 < capacity) {
            EXPECT_EQ(buffer[stream.GetSize()], '\0') << capacity;
        }
    }
}

TEST(DbTextStream, ReadingStopsAtTheFirstNul) {
    Text doc("<V>1</V>", 5'000'000);
    const std::string stale = "<V>2</V><W>3</W>";
    // The text is 8 characters with its zero at index 8, so the older text starts right behind
    // that zero and would be read if the stream went by capacity.
    std::copy(stale.begin(), stale.end(), doc.bytes.begin() + 9);
    DbTextStream in = doc.Stream();
    int v = 0, w = 0;
    EXPECT_TRUE(in.Deserialize("V", v));
    EXPECT_FALSE(in.Deserialize("W", w));
    EXPECT_TRUE(in.IsAtEnd());
    EXPECT_EQ(v, 1);
    EXPECT_EQ(w, 0);
}

TEST(DbTextStream, CutTextKeepsTheWholeObjectsAndTracesTheFault) {
    quor::win::clear_trace();
    // B is never closed. A was complete and still reads, but nothing is taken from B although its
    // Value element is whole.
    Text doc("<A><Value>1</Value></A><B><Value>2</Value>");
    DbTextStream in = doc.Stream();
    int a = 0, b = 0;
    in.ReadBeginObject(DbIdentifier("A"));
    EXPECT_TRUE(in.Deserialize("Value", a));
    in.ReadEndObject(DbIdentifier("A"));
    // The end is already reported after A, so a loop that tests IsAtEnd would not try B.
    EXPECT_TRUE(in.IsAtEnd());
    in.ReadBeginObject(DbIdentifier("B"));
    EXPECT_FALSE(in.Deserialize("Value", b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    const auto lines = quor::win::trace_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr("DbTextStream: "));
    // The text is 42 characters long, so offset 41 is its last one.
    EXPECT_THAT(lines.back(), HasSubstr("Start-end tags mismatch at offset 41"));
}

}  // namespace
