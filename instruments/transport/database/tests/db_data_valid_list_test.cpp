/*
 * Tests members whose value is tied to a set of valid values, first for a single value and then
 * for a list. A change of the set can also correct the value, and the returned flags tell the two
 * apart: property for the set, value for the value, both when both moved. Plain setters do not
 * look at the set; Validate does so before a value is accepted. Refusals are compared as a tuple
 * of code, message, file and line, with code 0 for none.
 */
#include "instruments/transport/database/db_data_valid_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "instruments/transport/database/tests/refusal.h"

namespace {

using namespace db_testing;

using ValidSelection = DbDataListValidList<std::uint16_t>;
using Values = std::vector<std::uint16_t>;

TEST(DbDataValidList, TheValueFollowsTheSet) {
    DbDataValidList<std::uint8_t> member(DbDataIdentifier("Mode"));
    // The initial 0 is not in the new set {5}, so the value moves to 5 and both flags come back.
    EXPECT_EQ(member.AddValidValue(5), kBoth);
    EXPECT_EQ(member.GetValue(), 5);
    // 5 is still valid, so only the set changes.
    EXPECT_EQ(member.AddValidValue(2), kProperty);
    EXPECT_EQ(member.GetValue(), 5);
    EXPECT_EQ(member.AddValidValue(2), DbChangeFlags{});
    // The current value loses its place in the set and moves to 2, the one that is left.
    EXPECT_EQ(member.RemoveValidValue(5), kBoth);
    EXPECT_EQ(member.GetValue(), 2);
    // An empty set offers nothing to move to, so the value stays at 2.
    EXPECT_EQ(member.RemoveValidValue(2), kProperty);
    EXPECT_TRUE(member.GetValidValues().empty());
    EXPECT_EQ(member.GetValue(), 2);
}

TEST(DbDataValidList, ReplacingTheSet) {
    DbDataValidList<std::uint8_t> member(DbDataIdentifier("Mode"));
    // The initial 0 is already valid here, so no correction is needed.
    EXPECT_EQ(member.SetValidValues({0, 4}), kProperty);
    EXPECT_EQ(member.SetValidValues({0, 4}), DbChangeFlags{});
    // Set stores 9 although it is not in the set; the next call that passes a set puts it right.
    member.Set(9);
    EXPECT_EQ(member.SetValidValues({0, 4}), kValue) << "the value is corrected even when the set stays";
    EXPECT_EQ(member.GetValue(), 0);
    member.Set(4);
    // Clearing the set keeps the value, even though it is no longer listed.
    EXPECT_EQ(member.ClearValidValues(), kProperty);
    EXPECT_EQ(member.ClearValidValues(), DbChangeFlags{});
    EXPECT_EQ(member.GetValue(), 4);
}

TEST(DbDataValidList, InvalidComesBeforeReadOnly) {
    DbDataValidList<std::uint8_t> member(DbDataIdentifier("Mode"));
    member.AddValidValue(1);
    member.SetState(ObjectStateReadOnly);
    // 3 is not valid and the member is read-only as well, so the error shows which check runs
    // first.
    EXPECT_EQ(Refusal([&] { member.Validate(3); }),
              Thrown(kInvalidArgument, "Invalid value", "DbDataValidList", 311));
    EXPECT_EQ(std::get<0>(Refusal([&] { member.Validate(1); })), kReadOnly);
    member.SetState(ObjectStateEditable);
    EXPECT_EQ(std::get<0>(Refusal([&] { member.Validate(1); })), 0);
    // Refused even while editable: direct access to the value would go round the set.
    EXPECT_EQ(Refusal([&] { member.GetModifiableValue(); }),
              Thrown(kLogicError, "Unexpected call to GetModifiable value",
                              "DbDataValidList", 183));
}

// A constant table taken again is not compared, but a set changed since, or
// another table, is replaced, and the value is corrected in every case.
TEST(DbDataValidList, AConstantTableTakenAgain) {
    // Static tables keep their addresses for the whole test, and the two differ in content too.
    static const std::set<std::uint8_t> table = {0, 4}, other = {1};
    DbDataValidList<std::uint8_t> member(DbDataIdentifier("Mode"));
    EXPECT_EQ(member.SetConstantValidValues(table), kProperty);
    EXPECT_EQ(member.SetConstantValidValues(table), DbChangeFlags{});
    // The set is still the same table, so only the correction from 9 to 0 is reported.
    member.Set(9);
    EXPECT_EQ(member.SetConstantValidValues(table), kValue);
    EXPECT_EQ(member.GetValue(), 0);
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a value added", [&] { member.AddValidValue(7); }},
        {"a value removed", [&] { member.RemoveValidValue(4); }},
        {"cleared", [&] { member.ClearValidValues(); }},
        {"replaced", [&] { member.SetValidValues({2, 3}); }},
        {"another table", [&] { member.SetConstantValidValues(other); }},
    };
    // Each round starts from the table that the round before restored.
    for (const auto& [what, change] : changes) {
        change();
        // Only the property flag is asked for, since the value may move too: replacing the set by
        // {2, 3} turns 0 into 2, and the table brings it back to 0.
        EXPECT_TRUE(member.SetConstantValidValues(table).IsPropertyChanged()) << what;
        EXPECT_EQ(member.GetValidValues(), table) << what;
    }
}

TEST(DbDataValidList, CopyKeepsTheSet) {
    DbDataValidList<std::uint8_t> member(DbDataIdentifier("Mode"));
    member.SetValidValues({3, 8});
    const DbDataValidList<std::uint8_t> copy(member);
    EXPECT_EQ(copy.GetValidValues(), (std::set<std::uint8_t>{3, 8}));
    // 0 was not in {3, 8}, so the value had become 3 before the copy was made.
    EXPECT_EQ(copy.GetValue(), 3);
}

TEST(DbDataListValidList, ListPassesWithOneValidElement) {
    ValidSelection member(DbDataIdentifier("Layers"));
    member.SetValidValues({1, 2});
    member.SetState(ObjectStateEditable);
    // One valid element is enough: 1 carries the unknown 9 with it. An empty list passes too,
    // while a list of 9 alone does not.
    EXPECT_EQ(std::get<0>(Refusal([&] { member.Validate({1, 9}); })), 0);
    EXPECT_EQ(std::get<0>(Refusal([&] { member.Validate({}); })), 0);
    EXPECT_EQ(Refusal([&] { member.Validate({9}); }),
              Thrown(kInvalidArgument, "Invalid value list", "DbDataListValidList", 369));
    EXPECT_EQ(Refusal([&] { member.ValidateElement(9); }),
              Thrown(kInvalidArgument, "Invalid value", "DbDataListValidList", 352));
    // With valid input the state is the only ground left for a refusal.
    member.SetState(ObjectStateReadOnly);
    EXPECT_EQ(std::get<0>(Refusal([&] { member.Validate({1}); })), kReadOnly);
    EXPECT_EQ(std::get<0>(Refusal([&] { member.ValidateElement(1); })), kReadOnly);
    EXPECT_EQ(Refusal([&] { member.GetModifiableValue(); }),
              Thrown(kLogicError, "Unexpected call to GetModifiable value",
                              "DbDataListValidList", 203));
}

TEST(DbDataListValidList, SingleSelection) {
    ValidSelection member(DbDataIdentifier("Layers"));
    member.SetValue({1, 2});
    // A new element replaces the whole list instead of joining it, so {1, 2} becomes {3}. No valid
    // set is given, and AddElement does not ask for one.
    EXPECT_EQ(member.AddElement(3), kValue);
    EXPECT_EQ(member.GetValue().GetList(), Values{3});
    EXPECT_EQ(member.AddElement(3), DbChangeFlags{});
    member.SetValue({1, 2});
    // 2 is already in the list, so the list is kept whole and not cut down to {2}.
    EXPECT_EQ(member.AddElement(2), DbChangeFlags{});
    EXPECT_EQ(member.GetValue().GetList(), (Values{1, 2}));
}

TEST(DbDataListValidList, AddValidElementAppendsOnlyValidNewValues) {
    ValidSelection member(DbDataIdentifier("Layers"));
    member.SetValidValues({1, 2});
    // An invalid value is ignored without an exception; the empty flags are the only sign.
    EXPECT_EQ(member.AddValidElement(7), DbChangeFlags{});
    EXPECT_EQ(member.AddValidElement(2), kValue);
    EXPECT_EQ(member.AddValidElement(1), kValue);
    EXPECT_EQ(member.AddValidElement(1), DbChangeFlags{});
    // Elements stay in the order they were added, not in the order of the set.
    EXPECT_EQ(member.GetValue().GetList(), (Values{2, 1}));
}

TEST(DbDataListValidList, ANewSetPurgesTheList) {
    ValidSelection member(DbDataIdentifier("Layers"));
    member.SetValue({1, 2, 1, 4});
    EXPECT_EQ(member.SetValidValues({1}), kBoth);
    // 2 and 4 are dropped, while both copies of 1 stay: the purge does not remove duplicates.
    EXPECT_EQ(member.GetValue().GetList(), (Values{1, 1}));
    EXPECT_EQ(member.SetValidValues({1}), DbChangeFlags{});
    // Passing an empty set is not the same as ClearValidValues, which leaves the list alone.
    EXPECT_EQ(member.SetValidValues({}), kBoth);
    EXPECT_TRUE(member.GetValue().GetList().empty());
    member.SetValue({5});
    EXPECT_EQ(member.SetValidValues({}), kValue) << "an empty set empties the list";
}

TEST(DbDataListValidList, ClearingValueAndSet) {
    // A 32-bit element type is needed here, as 70000 does not fit in 16 bits.
    DbDataListValidList<std::uint32_t> member(DbDataIdentifier("Triggers"));
    member.SetValidValues({70000});
    member.SetValue({70000, 3});
    EXPECT_EQ(member.ClearValidValues(), kProperty);
    // Both elements survive, even the 3 that was never valid, because clearing the set does not
    // purge.
    EXPECT_EQ(member.GetValue().GetList().size(), 2u);
    EXPECT_EQ(member.ClearValue(), kValue);
    EXPECT_EQ(member.ClearValue(), DbChangeFlags{});
}

}  // namespace
