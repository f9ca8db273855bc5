/*
 * Checks data members that carry a minimum and a maximum: which values Validate refuses, how
 * moving a bound drags the stored value along, and which change flags report it. The later tests
 * cover the variant with a default, where two constructor flags decide whether the value follows a
 * new default and whether a value the user set withstands it. Refusal runs a call and yields a
 * comparable record of what was thrown; its first element is the code, 0 when the call went
 * through.
 */
#include "instruments/transport/database/db_data_valid_range.h"

#include <gtest/gtest.h>

#include <limits>

#include "instruments/transport/database/tests/refusal.h"

namespace {

using namespace db_testing;

// Puts the member into the editable state up front, so that a refusal in the tests using it comes
// from the range and not from the state.
template <class T>
DbDataValidRange<T> Editable(T minimum, T maximum) {
    DbDataValidRange<T> member(DbDataIdentifier("Amount"), minimum, maximum);
    member.SetState(ObjectStateEditable);
    return member;
}

TEST(DbDataValidRange, UnsetMemberHoldsAnOutOfRangeZero) {
    // The starting zero lies below the minimum of 1: construction neither raises it to the bound
    // nor refuses it.
    DbDataValidRange<std::uint8_t> member(DbDataIdentifier("Amount"), 1, 10);
    EXPECT_EQ(member.GetValue(), 0);
    const Thrown refused(kOutOfRange, "Invalid value", "DbDataValidRange", 229);
    EXPECT_EQ(Refusal([&] { member.Validate(0); }), refused) << "the range comes before the state";
    member.SetState(ObjectStateEditable);
    EXPECT_EQ(Refusal([&] { member.Validate(0); }), refused);
}

TEST(DbDataValidRange, InRangeStillNeedsEditable) {
    DbDataValidRange<std::uint16_t> member(DbDataIdentifier("Amount"), 1, 10);
    member.SetState(ObjectStateReadOnly);
    EXPECT_EQ(std::get<0>(Refusal([&] { member.Validate(5); })), kReadOnly);
}

TEST(DbDataValidRange, BoundsMoveTheValue) {
    auto member = Editable<std::uint32_t>(0, 10);
    member.Set(8);
    // 8 lies above the new maximum, so it is pulled down to 5, and both the bound and the value
    // are reported as changed. Repeating the same bound reports nothing.
    EXPECT_EQ(member.SetMaximum(5), kBoth);
    EXPECT_EQ(member.GetValue(), 5u);
    EXPECT_EQ(member.SetMaximum(5), DbChangeFlags{});
    // The value 5 already satisfies a minimum of 2, so only the property changes; a minimum of 7
    // then lifts the value as well.
    EXPECT_EQ(member.SetMinimum(2), kProperty);
    EXPECT_EQ(member.SetMinimum(7), kBoth);
    EXPECT_EQ(member.GetValue(), 7u);
    EXPECT_EQ(member.SetMaximum(3), kBoth) << "an empty range is accepted";
    EXPECT_EQ(member.GetMinimum(), 7u);
    EXPECT_EQ(member.GetMaximum(), 3u);
}

// Which values each instance takes, at and beyond its bounds.
template <class T>
void ExpectRange(T minimum, T maximum, std::initializer_list<T> accepted, std::initializer_list<T> refused) {
    auto member = Editable<T>(minimum, maximum);
    for (T v : accepted) EXPECT_EQ(std::get<0>(Refusal([&] { member.Validate(v); })), 0) << v;
    for (T v : refused) EXPECT_EQ(std::get<0>(Refusal([&] { member.Validate(v); })), kOutOfRange) << v;
}

TEST(DbDataValidRange, BoundsAreInclusiveForEveryType) {
    // The upper bounds exceed the signed maximum of their width (200 > 127, 60000 > 32767), so a
    // comparison done in the signed type would see them as negative.
    ExpectRange<std::uint8_t>(3, 200, {3, 200}, {2, 201});
    ExpectRange<std::uint16_t>(3, 60000, {3, 60000}, {2, 60001});
    ExpectRange<std::uint32_t>(3, 4000000000u, {3, 4000000000u}, {2, 4000000001u});
    ExpectRange<std::int32_t>(-5, 5, {-5, 5}, {-6, 6});
    ExpectRange<double>(-0.5, 0.5, {-0.5, 0.5}, {-0.5000001, 0.51});
    ExpectRange<std::int64_t>(-5, 5, {-5, 0, 5}, {-6, 6, std::numeric_limits<std::int64_t>::min()});
    // 2^32 + 1 is above 2 + 2^32 - 1 by its high half though its low half is smaller.
    ExpectRange<std::uint64_t>(0x100000002ull, 0x2FFFFFFFFull, {0x100000002ull, 0x2FFFFFFFFull, 0x1FFFFFFFFull},
                               {0x100000001ull, 0xFFFFFFFFull, 0x300000000ull});
}

TEST(DbDataValidRange, ARangedDoubleRefusesNan) {
    auto member = Editable<double>(0.0, 1.0);
    // NaN compares false with both bounds, so a test of the form "below minimum or above maximum"
    // would let it pass.
    EXPECT_EQ(Refusal([&] { member.Validate(std::numeric_limits<double>::quiet_NaN()); }),
              Thrown(kOutOfRange, "Invalid value", "DbDataValidRange", 229));
}

TEST(DbDataValidRange, NoChangeInPlace) {
    auto member = Editable<std::int32_t>(0, 1);
    EXPECT_EQ(Refusal([&] { member.GetModifiableValue(); }),
              Thrown(kLogicError, "Unexpected call to GetModifiable value",
                              "DbDataValidRange", 126));
    // The refusal must also hold through the base class, or code that knows only DbData could
    // change the value past the bounds.
    DbData<std::int32_t>& base = member;
    EXPECT_THROW(base.GetModifiableValue(), ExceptionLogicError);
}

TEST(DbDataValidRangeVariableDefault, DefaultFollowsUnlessTheUserSetTheValue) {
    // After the bounds and the default come two flags: follow a changed default, and keep a value
    // the user set.
    DbDataValidRangeVariableDefault<std::uint8_t> member(DbDataIdentifier("Overhead"), 0, 10, 0, true, true);
    EXPECT_EQ(member.SetValue(7), kValue);
    EXPECT_TRUE(member.GetUserModified());
    EXPECT_EQ(member.SetDefaultValue(3), kProperty);
    EXPECT_EQ(member.GetValue(), 7);
    EXPECT_EQ(member.GetDefaultValue(), 3);
    // Applying the default also clears the user mark, which is why the next SetDefaultValue moves
    // the value to 4.
    EXPECT_EQ(member.ApplyDefaultValue(), kValue);
    EXPECT_EQ(member.GetValue(), 3);
    EXPECT_FALSE(member.GetUserModified());
    EXPECT_EQ(member.SetDefaultValue(4), kValue);
    EXPECT_EQ(member.GetValue(), 4);
    EXPECT_EQ(member.ApplyDefaultValue(), DbChangeFlags{});
}

TEST(DbDataValidRangeVariableDefault, SetLeavesUserModifiedAlone) {
    DbDataValidRangeVariableDefault<std::uint8_t> member(DbDataIdentifier("Overhead"), 0, 10, 0, true, true);
    EXPECT_EQ(member.Set(7), kValue);
    EXPECT_FALSE(member.GetUserModified());
    EXPECT_EQ(member.SetDefaultValue(2), kValue) << "a value that was only Set follows the default";
    member.SetValue(8);
    member.Set(9);
    EXPECT_TRUE(member.GetUserModified());
}

TEST(DbDataValidRangeVariableDefault, WithoutFollowDefaultTheValueNeverMoves) {
    DbDataValidRangeVariableDefault<std::uint8_t> member(DbDataIdentifier("Overhead"), 0, 10, 0, false, false);
    member.Set(6);
    // 6 equals the stored value, yet the answer is still a property change alone.
    for (std::uint8_t d : {1, 6, 9}) EXPECT_EQ(member.SetDefaultValue(d), kProperty);
    EXPECT_EQ(member.GetValue(), 6);
}

TEST(DbDataValidRangeVariableDefault, KeepUserValueOffAppliesOverTheUsersValue) {
    DbDataValidRangeVariableDefault<std::uint8_t> member(DbDataIdentifier("Overhead"), 0, 10, 0, true, false);
    member.SetValue(7);
    EXPECT_EQ(member.SetDefaultValue(3), kValue);
    EXPECT_EQ(member.GetValue(), 3);
}

}  // namespace
