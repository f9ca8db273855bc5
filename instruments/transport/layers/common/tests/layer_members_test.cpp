/*
 * Checks a table of member rows twice over: static assertions accept the well-formed table and
 * reject three malformed ones while compiling, and a record built from the good table is then
 * tested as it runs. The typed handles are found by name in the same table the record is
 * constructed from, which is what lets a handle pick out that record's member. Each test makes its
 * own record, so a value changed in one does not reach another.
 */
#include <gtest/gtest.h>

#include "instruments/transport/layers/common/layer_record.h"

namespace {

constexpr double kFormats[] = {0, 1};
// The third argument of Set is the default, not a count: TraceFormat starts at 1 with 0 and 1 both
// valid. Range takes its bounds first and its default last.
constexpr LayerMember kRows[] = {
    Set<std::uint8_t>("TraceFormat", kFormats, 1, LayerReset::Kept),
    Range<double>("Rate", 1e-10, 0.01, 1e-6),
    Plain<bool>("TraceStatus", 1),
    Text("Trace16", "QUOR", LayerMap::Trace, 0),
    Text("Trace64", "QUOR SONET/SDH", LayerMap::Trace, 1),
    Range<std::uint8_t>("A1", 0, 255, 0xF6, LayerMap::Overhead, 0),
};
static_assert(CheckLayerMembers(kRows));

constexpr LayerMember kTwice[] = {Plain<bool>("On"), Plain<bool>("On")};
// The default 0 lies below the lower bound 1.
constexpr LayerMember kOutside[] = {Range<std::uint8_t>("Amount", 1, 50, 0)};
// The default 2 is not among the listed 0 and 1.
constexpr LayerMember kNotInSet[] = {Set<std::uint8_t>("Format", kFormats, 2)};
static_assert(!CheckLayerMembers(kTwice), "a name twice");
static_assert(!CheckLayerMembers(kOutside), "a default outside its bounds");
static_assert(!CheckLayerMembers(kNotInSet), "a default outside its set");

constexpr auto kFormat = LayerMemberOf<DbDataValidList<std::uint8_t>>(kRows, "TraceFormat");
constexpr auto kRate = LayerMemberOf<DbDataValidRange<double>>(kRows, "Rate");
constexpr auto kStatus = LayerMemberOf<DbData<bool>>(kRows, "TraceStatus");
constexpr auto kTrace16 = LayerMemberOf<DbData<StringContainer>>(kRows, "Trace16");

class Described : public LayerRecord<DbObject> {
public:
    Described() : LayerRecord(kRows, DbObjectIdentifier("LayerTx", "Described"), true) {}
};

TEST(LayerMembersTest, TheTableGivesTypedMembersWithTheirDefaultsBoundsAndSets) {
    Described record;
    EXPECT_EQ(record.GetMembers().size(), std::size(kRows));
    // Addresses are compared, so the name and the handle must reach the same member, not equal
    // copies.
    EXPECT_EQ(record.FindMember(DbDataIdentifier("Rate")), &record.Get(kRate));
    EXPECT_EQ(record.Get(kFormat).GetValue(), 1);
    EXPECT_EQ(record.Get(kFormat).GetValidValues(), (std::set<std::uint8_t>{0, 1}));
    EXPECT_DOUBLE_EQ(record.Get(kRate).GetMaximum(), 0.01);
    EXPECT_DOUBLE_EQ(record.Get(kRate).GetValue(), 1e-6);
    EXPECT_TRUE(record.Get(kStatus).GetValue());
    EXPECT_EQ(record.Get(kTrace16).GetValue().GetText(), "QUOR");
}

TEST(LayerMembersTest, SetDefaultsResetsEveryRowButTheKeptOnes) {
    Described record;
    // Each value is first moved off its default, so a reset that did nothing would show.
    record.Get(kFormat).Set(0);
    record.Get(kRate).Set(0.005);
    record.Get(kStatus).Set(false);
    record.Get(kTrace16).SetValue(StringContainer("other"));
    record.SetDefaults();
    EXPECT_EQ(record.Get(kFormat).GetValue(), 0) << "kept";
    EXPECT_DOUBLE_EQ(record.Get(kRate).GetValue(), 1e-6);
    EXPECT_TRUE(record.Get(kStatus).GetValue());
    EXPECT_EQ(record.Get(kTrace16).GetValue().GetText(), "QUOR");
}

TEST(LayerMembersTest, KeyedMapsHoldTheirRowsByKey) {
    Described record;
    const auto traces = record.Members().Keyed(LayerMap::Trace);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces.at(0), &record.Get(kTrace16));
    EXPECT_EQ(traces.at(1), record.FindMember(DbDataIdentifier("Trace64")));
    // A1 is the one Overhead row; no row names Alarm, which gives an empty map.
    EXPECT_EQ(record.Members().Keyed(LayerMap::Overhead).size(), 1u);
    EXPECT_TRUE(record.Members().Keyed(LayerMap::Alarm).empty());
}

}  // namespace
