/*
 * Pins down the byte form of the database stream: what each type looks like in bytes, what a
 * message carries, and how reads and writes stop at the buffer's limits. Values are written into a
 * local array, compared as hex text and often read back after Rewind or through a second stream
 * over the same bytes. The form holds no names or types, so a reader must ask for the same types
 * in the same order as the writer.
 */
#include "instruments/transport/database/db_binary_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>

#include "instruments/transport/database/tests/test_container.h"
#include "instruments/transport/runtime/exceptions.h"
#include "platform/win/debug_output.h"

namespace {

using ::testing::HasSubstr;

std::string Hex(const DbStream& stream) {
    std::string hex;
    for (std::uint32_t i = 0; i < stream.GetSize(); ++i) {
        char byte[4];
        // Four characters hold the longest piece, a space, two hex digits and the NUL.
        std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", stream.GetBuffer()[i]);
        hex += byte;
    }
    return hex;
}

template <class T>
std::string BytesOf(const T& value) {
    // Each value gets a fresh zeroed buffer, so the result holds its bytes alone; 64 is ample for
    // the values used here.
    std::array<std::uint8_t, 64> buffer{};
    DbBinaryStream stream(buffer.data(), buffer.size());
    stream.Serialize("Value", value);
    return Hex(stream);
}

// Fails when nothing is thrown, and otherwise compares code and message. An exception not derived
// from ExceptionBase passes through and ends the test.
template <class F>
void ExpectFailure(F&& action, HRESULT code, const char* message) {
    try {
        action();
        ADD_FAILURE() << "no exception; expected " << message;
    } catch (const ExceptionBase& e) {
        EXPECT_EQ(e.GetHResult(), code);
        EXPECT_STREQ(e.what(), message);
    }
}

// The cast is needed because HRESULT is signed and the constant does not fit a positive 32-bit
// value.
constexpr HRESULT kUnexpectedFailure = static_cast<HRESULT>(0xC004040C);

TEST(DbStream, WritesKeepTheLastByteOfTheBuffer) {
    std::array<std::uint8_t, 10> buffer{};
    DbBinaryStream stream(buffer.data(), buffer.size());
    // Nine writes fill all that a buffer of ten gives out, as the last byte is held back.
    for (int i = 0; i < 9; ++i) stream.Serialize("b", static_cast<std::uint8_t>(i));
    EXPECT_TRUE(stream.HasRoom(0));
    EXPECT_FALSE(stream.HasRoom(1));
    // Adding this count to the current size would wrap round to a small number and seem to fit, so
    // the check must not be done that way.
    EXPECT_FALSE(stream.HasRoom(std::numeric_limits<std::uint64_t>::max()));
    ExpectFailure([&] { stream.Serialize("b", std::uint8_t{9}); }, kUnexpectedFailure, "No enough room in buffer!");
    // The refused write leaves both the size and the reserved byte as they were.
    EXPECT_EQ(stream.GetSize(), 9u);
    EXPECT_EQ(buffer[9], 0);

    stream.Rewind();
    std::uint8_t first = 0xFF;
    stream.Deserialize("b", first);
    EXPECT_EQ(first, 0);

    ExpectFailure([] { DbBinaryStream(nullptr, 10); }, static_cast<HRESULT>(0xC0040405), "No buffer set!");
}

TEST(DbBinaryStream, WritesEachTypeMostSignificantByteFirst) {
    EXPECT_EQ(BytesOf(std::uint16_t{0x1234}), "12 34");
    EXPECT_EQ(BytesOf(std::int16_t{-2}), "FF FE");
    EXPECT_EQ(BytesOf(std::int32_t{-2}), "FF FF FF FE");
    EXPECT_EQ(BytesOf(std::uint32_t{0x01020304}), "01 02 03 04");
    EXPECT_EQ(BytesOf(std::uint64_t{0x0102030405060708}), "01 02 03 04 05 06 07 08");
    EXPECT_EQ(BytesOf(std::int64_t{-1}), "FF FF FF FF FF FF FF FF");
    // The sign is 0 and the biased exponent 1023, or 3FF, followed by a zero fraction.
    EXPECT_EQ(BytesOf(1.0), "3F F0 00 00 00 00 00 00");
    EXPECT_EQ(BytesOf(1.0f), "3F 80 00 00");
    EXPECT_EQ(BytesOf(std::uint8_t{200}), "C8");
    EXPECT_EQ(BytesOf(std::int8_t{-1}), "FF");
    EXPECT_EQ(BytesOf(true), "01");
    EXPECT_EQ(BytesOf(false), "00");
    EXPECT_EQ(BytesOf(std::string()), "00");
    EXPECT_EQ(BytesOf(std::string("Value")), "56 61 6C 75 65 00");
    EXPECT_EQ(BytesOf(std::string("ab\0cd", 5)), "61 62 00");  // as the C string it reads back as
}

TEST(DbBinaryStream, ReadsBackWhatItWrote) {
    std::array<std::uint8_t, 128> buffer{};
    DbBinaryStream out(buffer.data(), buffer.size());
    out.Serialize("a", std::numeric_limits<std::uint64_t>::max());
    out.Serialize("b", std::numeric_limits<std::int64_t>::min());
    out.Serialize("c", -1.5e300);
    out.Serialize("d", -0.25f);
    // A byte above 7F shows that characters pass through unchanged, whether or not char is signed.
    out.Serialize("e", std::string("text \xB5"));
    out.Serialize("f", std::int16_t{-300});
    out.Serialize("g", std::int8_t{-128});
    out.Serialize("h", true);

    // The reader is given only the written length, so the position check at the end proves that
    // every byte was consumed.
    DbBinaryStream in(buffer.data(), out.GetSize());
    std::uint64_t a = 0;
    std::int64_t b = 0;
    double c = 0;
    float d = 0;
    std::string e;
    std::int16_t f = 0;
    std::int8_t g = 0;
    bool h = false;
    // The && chain keeps the reads in the order of the writes, which is all that matches a value
    // to its variable.
    EXPECT_TRUE(in.Deserialize("a", a) && in.Deserialize("b", b) && in.Deserialize("c", c) &&
                in.Deserialize("d", d) && in.Deserialize("e", e) && in.Deserialize("f", f) &&
                in.Deserialize("g", g) && in.Deserialize("h", h));
    EXPECT_EQ(a, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(b, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(c, -1.5e300);
    EXPECT_EQ(d, -0.25f);
    EXPECT_EQ(e, "text \xB5");
    EXPECT_EQ(f, -300);
    EXPECT_EQ(g, -128);
    EXPECT_TRUE(h);
    EXPECT_EQ(in.GetPosition(), out.GetSize());

    // A byte other than 0 or 1 still reads as true.
    std::uint8_t two[] = {0x02};
    bool flag = false;
    DbBinaryStream(two, 1).Deserialize("flag", flag);
    EXPECT_TRUE(flag);
}

TEST(DbBinaryStream, MessageCarriesOperationKeyAndValuesOnly) {
    std::array<std::uint8_t, 64> buffer{};
    DbBinaryStream out(buffer.data(), buffer.size());
    const DbObjectIdentifier id("Application", "TimeSync");
    out.Serialize("Operation Type", std::uint8_t{200});
    out.BeginObject(id);
    out.SerializeInfo("State", std::uint8_t{3});
    out.BeginTag(DbDataIdentifier("Time"));
    out.WriteAttribute("unit", "s");
    out.Serialize("Value", std::int64_t{1'700'000'000});
    out.EndTag(DbDataIdentifier("Time"));
    out.EndObject(id);
    out.BeginObject(DbIdentifier("Plain"));  // a plain identifier carries nothing
    // C8 is the operation 200. Then come "Application", the separator A7 and "TimeSync" with its
    // NUL, and last the time in eight bytes, where 65 53 F1 00 is 1700000000. The state, the tags
    // and the attribute leave no bytes.
    EXPECT_EQ(Hex(out),
              "C8 41 70 70 6C 69 63 61 74 69 6F 6E A7 54 69 6D 65 53 79 6E 63 00 00 00 00 00 65 53 F1 00");

    out.Rewind();
    std::uint8_t operation = 0;
    DbObjectIdentifier read;
    // Starts at a value the writer did not use, so an overwrite would show.
    std::uint8_t state = 7;
    std::int64_t time = 0;
    out.Deserialize("Operation Type", operation);
    EXPECT_TRUE(out.ReadObjectIdentifier(read));
    EXPECT_TRUE(out.DeserializeInfo("State", state));
    EXPECT_TRUE(out.ReadBeginTag(DbDataIdentifier("Time")));
    out.Deserialize("Value", time);
    EXPECT_EQ(operation, 200);
    EXPECT_EQ(read.GetFullName(), id.GetFullName());
    EXPECT_EQ(read.GetOwnerName(), "Application");
    EXPECT_EQ(read.GetName(), "TimeSync");
    EXPECT_EQ(state, 7) << "information values do not travel";
    EXPECT_EQ(time, 1'700'000'000);

    DbIdentifier plain;
    out.Rewind();
    // A plain identifier has no owner and name to take the text, so the read is refused by type.
    EXPECT_THROW(out.ReadObjectIdentifier(plain), ExceptionInvalidArgumentError);
}

TEST(DbBinaryStream, ContainerIsWrittenOnlyWhenItsRoomIsLeft) {
    std::array<std::uint8_t, 10> buffer{};
    DbBinaryStream stream(buffer.data(), buffer.size());
    for (int i = 0; i < 5; ++i) stream.Serialize("b", std::uint8_t{1});
    db_testing::PairContainer pair;
    // Five of ten bytes are used and one is reserved, which leaves four. A container that
    // announces five is refused before its own Serialize runs, so no partial record is left.
    pair.binary_size = 5;
    ExpectFailure([&] { stream.Serialize("T", pair); }, kUnexpectedFailure, "Not enough room to serialize tag <T>");
    EXPECT_EQ(pair.serialized, 0);
    EXPECT_EQ(stream.GetSize(), 5u);

    // Four bytes are just enough: two for the count, one for "x" and one for the NUL.
    pair.binary_size = 4;
    pair.count = 0x0102;
    pair.name = "x";
    stream.Serialize("T", pair);
    EXPECT_EQ(Hex(stream), "01 01 01 01 01 01 02 78 00");

    db_testing::PairContainer back;
    stream.Rewind();
    std::uint8_t skipped = 0;
    // The five single bytes in front have to be read first to bring the position to the container.
    for (int i = 0; i < 5; ++i) stream.Deserialize("b", skipped);
    EXPECT_TRUE(stream.Deserialize("T", back));
    EXPECT_EQ(back.count, 0x0102);
    EXPECT_EQ(back.name, "x");
}

TEST(DbBinaryStream, ReadsStopAtTheEndOfTheData) {
    std::uint8_t bytes[] = {0x01, 0x02, 0x03, 'a', 'b'};
    DbBinaryStream stream(bytes, 3);
    // Four bytes are wanted and three are there. The read must fail whole, with neither the
    // variable nor the position changed.
    std::uint32_t number = 7;
    ExpectFailure([&] { stream.Deserialize("n", number); }, kUnexpectedFailure, "Read past the end of the data");
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(stream.GetPosition(), 0u);

    // The two bytes lie inside a larger array, but the length given to the stream is the limit for
    // the search for a NUL.
    DbBinaryStream text(bytes + 3, 2);  // "ab" and no NUL before the end
    std::string value = "old";
    ExpectFailure([&] { text.Deserialize("s", value); }, kUnexpectedFailure, "Read past the end of the data");
    EXPECT_EQ(value, "old");
    DbObjectIdentifier id;
    EXPECT_THROW(text.ReadObjectIdentifier(id), ExceptionUnexpectedFailure);
}

TEST(DbBinaryStream, OverlongStringKeeps511CharactersAndSkipsToItsEnd) {
    std::array<std::uint8_t, 700> buffer{};
    DbBinaryStream stream(buffer.data(), buffer.size());
    const std::string long_text(600, 'x');
    stream.Serialize("s", long_text);
    // This byte after the long text shows whether the reader went on to the real end of the string
    // or stopped after 511 characters.
    stream.Serialize("n", std::uint8_t{7});
    stream.Rewind();

    quor::win::clear_trace();
    std::string text;
    std::uint8_t after = 0;
    stream.Deserialize("s", text);
    stream.Deserialize("n", after);
    // Of 600 characters 511 are kept; the other 89 and the NUL are skipped, so the 7 is read
    // correctly.
    EXPECT_EQ(text, std::string(511, 'x'));
    EXPECT_EQ(after, 7);
    EXPECT_TRUE(quor::win::wait_for_trace(
        "String too long for deserialization (max 512 bytes per string): DbBinaryStream ", 0));

    // 511 characters and the NUL still fit whole.
    DbBinaryStream exact(buffer.data(), buffer.size());
    exact.Serialize("s", std::string(511, 'y'));
    exact.Rewind();
    exact.Deserialize("s", text);
    EXPECT_EQ(text, std::string(511, 'y'));
    // 511 characters and the NUL make exactly 512, the largest string that is not cut.
    EXPECT_EQ(exact.GetPosition(), 512u);
}

}  // namespace
