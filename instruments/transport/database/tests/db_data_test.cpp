/*
 * Tests a single typed member: the change flags its setters return, the state that decides whether
 * a new value is accepted, and its record in the byte, text and copy forms. Setting a value and
 * checking it are separate steps, since SetValue and Set store in any state while Validate alone
 * refuses. The stream tests write through a helper that owns the buffer and then compare the
 * output or read it into another member.
 */
#include "instruments/transport/database/db_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "instruments/transport/database/db_copy_stream.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

using db_testing::Written;



TEST(DbData, SetValueReportsOnlyARealChange) {
    DbData<std::uint16_t> member(DbDataIdentifier("Amount"));
    // A new member already holds 0, so storing 0 changes nothing.
    EXPECT_EQ(member.SetValue(0), DbChangeFlags{});
    EXPECT_EQ(member.SetValue(5), DbChangeFlags::VALUE_CHANGED);
    EXPECT_EQ(member.SetValue(5), DbChangeFlags{});
    // Set reports a change with the same flag as SetValue.
    EXPECT_EQ(member.Set(6), DbChangeFlags::VALUE_CHANGED);
    EXPECT_EQ(member.GetValue(), 6);
}

TEST(DbData, NanIsAlwaysAChange) {
    DbData<double> member(DbDataIdentifier("Rate"));
    // NaN compares unequal to itself, so a member that holds it reports a change even when the
    // same NaN is stored again.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(member.SetValue(nan), DbChangeFlags::VALUE_CHANGED);
    EXPECT_EQ(member.SetValue(nan), DbChangeFlags::VALUE_CHANGED);
    EXPECT_TRUE(std::isnan(member.GetValue()));
}

TEST(DbData, SetStateReportsAPropertyChange) {
    DbData<bool> member(DbDataIdentifier("Enabled"));
    // A new member is unsupported until someone sets its state, so it refuses values at first.
    EXPECT_EQ(member.GetState(), ObjectStateUnsupported);
    EXPECT_EQ(member.SetState(ObjectStateUnsupported), DbChangeFlags{});
    EXPECT_EQ(member.SetState(ObjectStateEditable), DbChangeFlags::PROPERTY_CHANGED);
    EXPECT_EQ(member.SetState(ObjectStateEditable), DbChangeFlags{});
}

TEST(DbData, OnlyAnEditableMemberAcceptsAValue) {
    DbData<std::int32_t> member(DbDataIdentifier("Offset"));
    // These are the states around 3, the editable one; 4 shows that a number above it is refused
    // as well.
    for (std::uint32_t state : {0u, 1u, 2u, 4u}) {
        member.SetState(state);
        try {
            member.Validate(1);
            ADD_FAILURE() << "state " << state << " accepted a value";
        } catch (const ExceptionReadOnlyError& e) {
            EXPECT_EQ(e.GetHResult(), static_cast<HRESULT>(0xC0040403));
            EXPECT_STREQ(e.what(), "Cannot edit this attribute");
            // The file and line of this failure are a class name and a fixed number that callers
            // can see, so both are compared exactly.
            EXPECT_STREQ(e.GetFile(), "DbData");
            EXPECT_EQ(e.GetLine(), 364);
        }
    }
    member.SetState(ObjectStateEditable);
    EXPECT_NO_THROW(member.Validate(1));
}

TEST(DbData, RecordInBothForms) {
    DbData<std::uint16_t> member(DbDataIdentifier("Amount"));
    member.SetState(ObjectStateEditable);
    member.Set(5);

    Written<DbBinaryStream> binary;
    member.Serialize(binary.writer);
    // The byte form is the value alone: neither the name nor the state is written.
    EXPECT_EQ(db_testing::Hex(binary.writer), "00 05");

    Written<DbTextStream> text;
    member.Serialize(text.writer);
    // The text form names the member and carries its state, here 3 for editable, ahead of the
    // value.
    EXPECT_EQ(db_testing::Text(text.writer), "<Amount><State>3</State><Value>5</Value></Amount>");
}

// Each scalar member in the byte form is its value alone, most significant
// byte first; the copy form keeps the host's order.
template <class T>
std::string RecordOf(T value) {
    DbData<T> member(DbDataIdentifier("Amount"), value);
    // The state is set but must not show in the expected bytes.
    member.SetState(ObjectStateEditable);
    Written<DbBinaryStream> binary;
    member.Serialize(binary.writer);
    return db_testing::Hex(binary.writer);
}

TEST(DbData, RecordOfEachScalarTypeInTheByteForm) {
    EXPECT_EQ(RecordOf(true), "01");
    EXPECT_EQ(RecordOf(false), "00");
    EXPECT_EQ(RecordOf(1.0), "3F F0 00 00 00 00 00 00");
    EXPECT_EQ(RecordOf(1.0f), "3F 80 00 00");
    EXPECT_EQ(RecordOf(std::uint64_t{0x0102030405060708}), "01 02 03 04 05 06 07 08");
    EXPECT_EQ(RecordOf(std::int64_t{-2}), "FF FF FF FF FF FF FF FE");
    EXPECT_EQ(RecordOf(std::uint32_t{0x01020304}), "01 02 03 04");
    EXPECT_EQ(RecordOf(std::int32_t{-2}), "FF FF FF FE");
    EXPECT_EQ(RecordOf(std::uint16_t{0x1234}), "12 34");
    EXPECT_EQ(RecordOf(std::int16_t{-2}), "FF FE");
    EXPECT_EQ(RecordOf(std::uint8_t{200}), "C8");
    EXPECT_EQ(RecordOf(std::int8_t{-1}), "FF");

    DbData<std::uint32_t> member(DbDataIdentifier("Amount"), 0x01020304);
    Written<DbCopyStream> copy;
    member.Serialize(copy.writer);
    // The lowest byte comes first because the copy form takes the value as a little-endian host
    // stores it, where the byte form gives 01 02 03 04.
    EXPECT_EQ(db_testing::Hex(copy.writer), "04 03 02 01");
}

TEST(DbData, ReadingReplacesTheValueAndKeepsTheState) {
    Written<DbTextStream> text;
    DbData<std::uint16_t> sender(DbDataIdentifier("Amount"));
    // The sender's state differs from the receiver's and does travel in the text, so the test can
    // tell whether reading takes it over.
    sender.SetState(ObjectStateReadOnly);
    sender.Set(9);
    sender.Serialize(text.writer);

    DbData<std::uint16_t> member(DbDataIdentifier("Amount"));
    member.SetState(ObjectStateEditable);
    // Taken only after the sender has written, so that there is a record to read.
    DbTextStream reader = text.Reader();
    member.Deserialize(reader);
    EXPECT_EQ(member.GetValue(), 9);
    // The state belongs to the receiving member; a sender cannot make it read-only.
    EXPECT_EQ(member.GetState(), ObjectStateEditable);
}

TEST(DbData, DiscardingReadMovesOnAndChangesNothing) {
    Written<DbBinaryStream> binary;
    DbData<std::uint32_t> first(DbDataIdentifier("First"));
    DbData<std::uint8_t> second(DbDataIdentifier("Second"));
    // 70000 differs from the kept value 1, so a discarded read that stored its result would be
    // noticed.
    first.Set(70000);
    second.Set(7);
    first.Serialize(binary.writer);
    second.Serialize(binary.writer);

    DbData<std::uint32_t> kept(DbDataIdentifier("First"));
    kept.Set(1);
    kept.SetState(ObjectStateEditable);
    DbData<std::uint8_t> next(DbDataIdentifier("Second"));
    DbBinaryStream reader = binary.Reader();
    kept.DeserializeAndDiscard(reader);
    // The discarded value still uses up its four bytes. Without that the next member would start
    // inside the first one's record and read 0 instead of 7.
    EXPECT_EQ(reader.GetPosition(), 4u);
    next.Deserialize(reader);
    EXPECT_EQ(kept.GetValue(), 1u);
    EXPECT_EQ(kept.GetState(), ObjectStateEditable);
    EXPECT_EQ(next.GetValue(), 7);
}

TEST(DbData, CopyKeepsNameStateAndValue) {
    DbData<std::int64_t> member(DbDataIdentifier("UtcTime"));
    member.SetState(ObjectStateReadOnly);
    // Too large for 32 bits, so a copy that narrowed the value would fail the comparison.
    member.Set(-1700000000000);
    const DbData<std::int64_t> copy(member);
    EXPECT_EQ(copy.GetIdentifier().GetName(), "UtcTime");
    EXPECT_EQ(copy.GetState(), ObjectStateReadOnly);
    EXPECT_EQ(copy.GetValue(), -1700000000000);
}

}  // namespace
