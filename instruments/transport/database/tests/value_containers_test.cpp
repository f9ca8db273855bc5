/*
 * Checks the value containers that records are made of: the bytes and text they write, the room
 * they ask for, and how their state moves on updates, reads, copies and resets. Serialization
 * tests write into a buffer through Written and either compare the output or read it back through
 * a second stream over the same bytes. The alarm tests feed one second at a time and look at the
 * changed flag between the steps; testing that flag also clears it, so the order of the calls
 * matters.
 */
#include <gtest/gtest.h>

#include <limits>

#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/database/counter_container.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/error_container.h"
#include "instruments/transport/database/event_container.h"
#include "instruments/transport/database/string_container.h"
#include "instruments/transport/database/tests/stream_buffers.h"

namespace {

using db_testing::Written;

// The reserved size is an upper bound rather than the written length: an event reserves 5 bytes
// and writes none. For the text both are 4, three characters and one more.
TEST(ValueContainers, BinaryRecordsAndTheRoomTheyReserve) {
    AlarmContainer alarm;
    ErrorContainer error;
    CounterContainer counter;
    EventContainer event;
    StringContainer text("abc");
    struct Case {
        // A reference keeps the container's own type, so its overrides run; a copy into the base
        // class would lose them.
        const DataContainer& container;
        std::uint32_t record;
        std::uint32_t reserved;
    };
    for (const Case& c : {Case{alarm, 6, 18}, Case{error, 22, 74}, Case{counter, 16, 28}, Case{event, 0, 5},
                          Case{text, 4, 4}}) {
        // A new buffer for each case, so the size covers one record alone.
        Written<DbBinaryStream> binary;
        c.container.Serialize(binary.writer);
        EXPECT_EQ(binary.writer.GetSize(), c.record);
        EXPECT_EQ(c.container.GetBinarySize(), c.reserved);
    }
}

TEST(ValueContainers, AlarmBytesAndText) {
    AlarmContainer alarm;
    alarm.Set(AlarmStatePresent, AlarmStateAbsent, 258);
    Written<DbBinaryStream> binary;
    alarm.Serialize(binary.writer);
    // History state, current state, then the seconds in four bytes with the highest first: 258 is
    // 1 * 256 + 2.
    EXPECT_EQ(db_testing::Hex(binary.writer), "02 01 00 00 01 02");
    Written<DbTextStream> text;
    alarm.Serialize(text.writer);
    EXPECT_EQ(db_testing::Text(text.writer), "<Alarm><History>2</History><Current>1</Current><Second>258</Second></Alarm>");
}

TEST(AlarmContainer, SecondsOfAPresentAlarm) {
    AlarmContainer alarm;
    EXPECT_EQ(alarm.GetHistoryState(), AlarmStateAbsent);
    EXPECT_EQ(alarm.GetCurrentState(), AlarmStateInactive);
    alarm.UpdateSecond(AlarmStatePresent, false);
    // Going from Inactive to Present is a change. Reading the flag clears it, so the next check
    // sees only what the following two seconds do.
    EXPECT_TRUE(alarm.TestAndClearChanged());
    alarm.UpdateSecond(AlarmStatePresent, false);
    alarm.UpdateSecond(AlarmStatePresent, false);
    EXPECT_FALSE(alarm.TestAndClearChanged());
    // All three seconds count, including the one that started the alarm.
    EXPECT_EQ(alarm.GetAlarmedSeconds(), 3u);
    EXPECT_EQ(alarm.GetHistoryState(), AlarmStatePresent);

    alarm.UpdateSecond(AlarmStateAbsent, false);
    EXPECT_TRUE(alarm.TestAndClearChanged()) << "leaving Present";
    alarm.UpdateSecond(AlarmStateAbsent, false);
    // Going from Absent to Inactive still moves the current state, but it isn't reported as a
    // change; neither second adds to the 3.
    alarm.UpdateSecond(AlarmStateInactive, false);
    EXPECT_FALSE(alarm.TestAndClearChanged());
    EXPECT_EQ(alarm.GetCurrentState(), AlarmStateInactive);
    EXPECT_EQ(alarm.GetAlarmedSeconds(), 3u);
}

TEST(AlarmContainer, ForceAbsentEndsWithoutCounting) {
    AlarmContainer alarm;
    alarm.UpdateSecond(AlarmStatePresent, false);
    // Drops the change from the first second, so that the later check can only see the one caused
    // by forcing.
    alarm.TestAndClearChanged();
    // With the second argument true the current state becomes Absent even though Present is passed
    // in, and the second isn't counted: the total stays at 1.
    alarm.UpdateSecond(AlarmStatePresent, true);
    EXPECT_EQ(alarm.GetCurrentState(), AlarmStateAbsent);
    EXPECT_TRUE(alarm.TestAndClearChanged());
    EXPECT_EQ(alarm.GetHistoryState(), AlarmStatePresent);
    EXPECT_EQ(alarm.GetAlarmedSeconds(), 1u);
    alarm.UpdateSecond(AlarmStatePresent, true);
    EXPECT_FALSE(alarm.TestAndClearChanged()) << "it was not Present";
}

TEST(AlarmContainer, ResetsAndEquality) {
    AlarmContainer alarm(5);
    alarm.Set(AlarmStatePresent, AlarmStatePresent, 5);
    AlarmContainer same(5);
    same.Set(AlarmStatePresent, AlarmStatePresent, 5);
    same.TestAndClearChanged();
    EXPECT_TRUE(alarm == same) << "changed flags are not compared";

    // The resets differ in reach. ResetHistory leaves the current state, ClearCurrent leaves the
    // seconds, ResetToAbsent also zeroes the seconds, and Reset gives back the state of a new
    // container.
    alarm.ResetHistory();
    EXPECT_EQ(alarm.GetHistoryState(), AlarmStateAbsent);
    EXPECT_EQ(alarm.GetCurrentState(), AlarmStatePresent);
    alarm.ClearCurrent();
    EXPECT_EQ(alarm.GetCurrentState(), AlarmStateInactive);
    EXPECT_EQ(alarm.GetAlarmedSeconds(), 5u);
    alarm.ResetToAbsent();
    EXPECT_EQ(alarm.GetCurrentState(), AlarmStateAbsent);
    EXPECT_EQ(alarm.GetAlarmedSeconds(), 0u);
    alarm.Reset();
    EXPECT_TRUE(alarm == AlarmContainer());
}

// Each read moves the count and rate held so far into the second pair before storing the new ones.
// After reading 10 and then 15, the count is 15 and the second count 10.
TEST(ErrorContainer, ReadingKeepsTheCountAndRateItReplaced) {
    ErrorContainer sender(10);
    Written<DbBinaryStream> first;
    sender.Serialize(first.writer);
    ErrorContainer sender15(15);
    Written<DbBinaryStream> second;
    sender15.Serialize(second.writer);

    ErrorContainer error;
    // Deserialize takes its stream by non-const reference, so the reader has to be a named object.
    DbBinaryStream r1 = first.Reader();
    error.Deserialize(r1);
    DbBinaryStream r2 = second.Reader();
    error.Deserialize(r2);
    EXPECT_EQ(error.GetCount(), 15u);
    EXPECT_EQ(error.GetSecondCount(), 10u);
    EXPECT_EQ(error.GetRate(), 15.0);
    EXPECT_EQ(error.GetSecondRate(), 10.0);
    // The number given to the constructor arrives as errored seconds too, and a read replaces them
    // instead of adding: 15, not 25.
    EXPECT_EQ(error.GetErroredSeconds(), 15u);
}

TEST(ErrorContainer, EqualityAndResets) {
    ErrorContainer a(4);
    ErrorContainer b(a);
    EXPECT_TRUE(a == b);
    // The NaN gets in through a hand-written text record with a rate as its only element, which
    // the container also accepts.
    ErrorContainer nan;
    Written<DbTextStream> text;
    text.writer.BeginTag("Error");
    text.writer.Serialize("Rate", std::numeric_limits<double>::quiet_NaN());
    text.writer.EndTag("Error");
    DbTextStream reader = text.Reader();
    nan.Deserialize(reader);
    EXPECT_FALSE(nan == nan) << "a NaN rate is never equal";

    // ResetToAbsent leaves the current state at Absent with the numbers at zero, whereas Reset
    // makes the container equal to a new one.
    a.ResetToAbsent();
    EXPECT_EQ(a.GetCurrentState(), AlarmStateAbsent);
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(a.GetSecondRate(), 0.0);
    a.Reset();
    EXPECT_TRUE(a == ErrorContainer());
}

TEST(CounterContainer, AssignmentRemembersTheSourcesTotal) {
    CounterContainer source(50);
    // Starts at 7 to show that assignment replaces the total: the result is 50, not 57.
    CounterContainer target(7);
    target = source;
    EXPECT_EQ(target.GetCopiedTotal(), 50u);
    EXPECT_EQ(target.GetTotalCount(), 50u);
    Written<DbBinaryStream> binary;
    source.Serialize(binary.writer);
    CounterContainer read;
    DbBinaryStream reader = binary.Reader();
    read.Deserialize(reader);
    EXPECT_TRUE(read == source);
    EXPECT_EQ(read.GetCopiedTotal(), 0u) << "reading is not copying";
    // Reset forgets the remembered total as well.
    target.Reset();
    EXPECT_EQ(target.GetCopiedTotal(), 0u);
}

// The code 10 appears in neither form. The text holds only the member's state, and the binary form
// is empty, without even the state.
TEST(EventContainer, MemberWritesOnlyItsState) {
    DbData<EventContainer> member(DbDataIdentifier("StartEvent"));
    member.GetModifiableValue().SetCode(10);
    member.SetState(ObjectStateEditable);
    Written<DbTextStream> text;
    member.Serialize(text.writer);
    EXPECT_EQ(db_testing::Text(text.writer), "<StartEvent><State>3</State></StartEvent>");
    Written<DbBinaryStream> binary;
    member.Serialize(binary.writer);
    EXPECT_EQ(binary.writer.GetSize(), 0u);
}

TEST(StringContainer, RecordAndClear) {
    StringContainer text("Line 1");
    Written<DbTextStream> written;
    text.Serialize(written.writer);
    EXPECT_EQ(db_testing::Text(written.writer), "<String><Value>Line 1</Value></String>");
    text.Clear();
    EXPECT_TRUE(text == StringContainer());
    // An empty text still needs one byte, in line with the 4 for "abc".
    EXPECT_EQ(text.GetBinarySize(), 1u);
}

}  // namespace
