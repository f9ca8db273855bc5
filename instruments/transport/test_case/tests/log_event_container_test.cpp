/*
 * Pins the stored forms and the comparisons of a log event record: its size and leading bytes in
 * the binary stream, its whole text in the text stream, and reading back to an equal record from
 * both. Cases that need filled fields start from one shared sample. The last case gives a list a
 * record count that its bytes cannot hold.
 */
#include "instruments/transport/test_case/log_event_container.h"

#include <gtest/gtest.h>

#include "instruments/transport/database/list_container.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

using db_testing::Written;

// The count 0x100000002 is 4294967298 and needs more than 32 bits, so a form that cut it would
// read back 2 and fail the comparisons. The rate 0.25 is exact in binary and comes back from text
// unchanged.
LogEventContainer Sample() {
    return LogEventContainer(7, 1700000000, LogEventContainer::ELogRecordTypeCounter, "/Port1/Sdh/", "B1Errors",
                             true, 0x100000002ull, 0.25, 12);
}

TEST(LogEventContainer, DefaultsAndFieldConstructor) {
    const LogEventContainer record;
    EXPECT_EQ(record.GetType(), LogEventContainer::ELogRecordTypeInstant);
    EXPECT_TRUE(record == LogEventContainer(0));
    EXPECT_EQ(record.GetBinarySize(), 38u);
    const LogEventContainer sample = Sample();
    EXPECT_EQ(sample.GetSource(), "/Port1/Sdh") << "one trailing slash goes";
    LogEventContainer other;
    other.SetSource("a//");
    EXPECT_EQ(other.GetSource(), "a/");
}

TEST(LogEventContainer, BinaryRecordIsItsBinarySize) {
    const LogEventContainer sample = Sample();
    Written<DbBinaryStream> binary;
    sample.Serialize(binary.writer);
    EXPECT_EQ(binary.writer.GetSize(), sample.GetBinarySize());
    // A record with both strings empty takes 38 bytes; "/Port1/Sdh", already without its trailing
    // slash, adds 10 and "B1Errors" adds 8, which makes 56.
    EXPECT_EQ(sample.GetBinarySize(), 38u + 10u + 8u);
    // Twelve bytes at three characters each give the 36 characters compared: identifier 7 and time
    // 1700000000 (0x6553F100), both high byte first, then four zero bytes.
    EXPECT_EQ(db_testing::Hex(binary.writer).substr(0, 36), "00 00 00 07 65 53 F1 00 00 00 00 00 ");
    DbBinaryStream reader = binary.Reader();
    EXPECT_TRUE(LogEventContainer(reader) == sample);
}

TEST(LogEventContainer, TextRecordWritesStateAsAnAlarmState) {
    LogEventContainer sample = Sample();
    Written<DbTextStream> text;
    sample.Serialize(text.writer);
    EXPECT_EQ(db_testing::Text(text.writer),
              "<TestLogEvent><identifier>7</identifier><time>1700000000</time><type>0</type>"
              "<source>/Port1/Sdh</source><event>B1Errors</event><state>2</state><count>4294967298</count>"
              "<rate>2.5000000000000000E-01</rate><duration>12</duration></TestLogEvent>");
    DbTextStream reader = text.Reader();
    EXPECT_TRUE(LogEventContainer(reader) == sample);

    // True was written as 2 above; false is written as 1, not as 0.
    sample.SetState(false);
    Written<DbTextStream> ended;
    sample.Serialize(ended.writer);
    EXPECT_NE(db_testing::Text(ended.writer).find("<state>1</state>"), std::string::npos);
}

TEST(LogEventContainer, ComparisonsAndCopies) {
    const LogEventContainer sample = Sample();
    LogEventContainer other;
    other = sample;
    EXPECT_TRUE(other == sample);
    // The duration counts for equality but not for IsSameEvent.
    other.SetDuration(13);
    EXPECT_FALSE(other == sample);
    EXPECT_TRUE(other.IsSameEvent(sample));
    other.SetIdentifier(8);
    EXPECT_TRUE(sample < other);
    EXPECT_FALSE(LogEventContainer().IsSameEvent(sample));
}

TEST(LogEventContainer, ListCountIsCheckedAgainstWholeRecords) {
    // Two records announced, room for one of 38 bytes and a bit.
    std::vector<char> bytes(4 + 38 + 10, 0);
    // The count is stored high byte first, so this byte alone makes it 2. Two records need at
    // least 76 bytes, and only 48 follow the count.
    bytes[3] = 2;
    DbBinaryStream reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ListContainer<LogEventContainer> list;
    EXPECT_THROW(list.Deserialize(reader), ExceptionUnexpectedFailure);
    // The first record would have fitted, yet it must not stay in the list after the throw.
    EXPECT_TRUE(list.GetList().empty());
}

}  // namespace
