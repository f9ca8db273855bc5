/*
 * Checks the arithmetic that maps positions in a line to timeslots and tributary indexes, and the
 * rules for which slots and child types are still free. The functions take plain numbers and lists
 * and share no state, so the tests need no fixture and run in any order. Positions are zero-based,
 * with -1 for a level the child does not use. Most tests walk a table whose rows carry a label or
 * the input, so that a failure names its case.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "instruments/transport/test_model/layers/tm_timeslots.h"

namespace timeslots_test {

using namespace tm_slots;

struct TimeslotCase {
    const char* line_name;
    int line;
    int child;
    std::array<int, 3> position;
    int timeslot;
};

// On an STM-16 the three levels weigh 12, 3 and 1, so AU-3 {1, 2, 1} gives 12 + 6 + 1 = 19 and
// AU-4 {3, 3} gives 36 + 9 = 45. With two levels the weights are 3 and 1: {15, 2} on an OC-48
// gives 47.
constexpr TimeslotCase kTimeslots[] = {
    {"STM-16", kStm16, kAu3, {1, 2, 1}, 19},   {"STM-16", kStm16, kAu4, {3, 3, -1}, 45},
    {"STM-16", kStm16, kAu416c, {1, -1, -1}, 12}, {"STM-4", kStm4, kAu3, {1, 2, -1}, 5},
    {"STM-1", kStm1, kAu3, {2, -1, -1}, 2},    {"OC-48", kOc48, kSts1, {15, 2, -1}, 47},
    {"OC-12", kOc12, kSts3c, {3, 0, -1}, 9},   {"STS-1e", kSts1e, kSts1, {0, 0, -1}, 0},
};

// Evaluated by the compiler through the static_assert below, so a wrong timeslot stops the build.
// The run-time test repeats the table because it can say which row is wrong.
constexpr bool AllTimeslots() {
    for (const TimeslotCase& c : kTimeslots)
        if (GetChildTimeslot(c.line, c.child, c.position[0], c.position[1], c.position[2]) != c.timeslot) return false;
    return true;
}
static_assert(AllTimeslots());

TEST(TmTimeslotsTest, ChildTimeslotsByLine) {
    for (const TimeslotCase& c : kTimeslots)
        EXPECT_EQ(GetChildTimeslot(c.line, c.child, c.position[0], c.position[1], c.position[2]), c.timeslot)
            << c.line_name << " child " << c.child;
    // Combinations without a rule give 0, which is also the number of the first timeslot. The
    // result alone does not tell whether a child fits the line.
    EXPECT_EQ(GetChildTimeslot(kStm0e, kAu4, 1, -1, -1), 0) << "no AU-4 in an STM-0e";
    EXPECT_EQ(GetChildTimeslot(kStm16, 46, 1, 1, 1), 0) << "no path type";
    EXPECT_EQ(GetChildTimeslot(6, kAu3, 1, 1, 1), 0) << "no line";
}

TEST(TmTimeslotsTest, MaximumTimeslotsByLine) {
    // The maximum is a count, so timeslots run from 0 to one below it. Values that are not handled
    // as a line, such as 6, give 0.
    const std::pair<int, int> cases[] = {{kStm16, 48}, {kOc48, 48}, {kStm4, 12}, {kOc12, 12}, {kStm1, 3},
                                         {kStm1e, 3},  {kOc3, 3},   {kSts3e, 3}, {kStm0e, 1}, {kSts1e, 1},
                                         {6, 0},       {kStm0, 0}};
    for (const auto& [line, maximum] : cases) EXPECT_EQ(GetMaximumTimeslot(line), maximum) << line;
}

// The timeslots of each candidate that the rule lets through, for one
// child type over the line's whole range.
std::vector<int> Candidates(int line, int type, int width, int count) {
    std::vector<int> offered;
    for (int ts = 0; ts < count; ++ts)
        if (IsTimeslotCandidate(line, type, ts, width)) offered.push_back(ts);
    return offered;
}

TEST(TmTimeslotsTest, CandidatesStartOnBoundariesAndStayInTheLine) {
    EXPECT_EQ(Candidates(kOc12, kSts3c, 3, 12), (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(Candidates(kOc12, kSts12c, 12, 12), (std::vector<int>{0}));
    // Starts lie on multiples of 3 and the whole width must fit: 3 + 9 = 12 just fits, while 6 + 9
    // = 15 would run past the end.
    EXPECT_EQ(Candidates(kOc12, kSts9c, 9, 12), (std::vector<int>{0, 3}));
    EXPECT_EQ(Candidates(kOc12, kSts6c, 6, 12), (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(Candidates(kOc48, kSts48c, 48, 48), (std::vector<int>{0}));
    // The last start is 24, as 24 + 24 = 48 fills the line exactly.
    EXPECT_EQ(Candidates(kOc48, kSts24c, 24, 48), (std::vector<int>{0, 3, 6, 9, 12, 15, 18, 21, 24}));
    EXPECT_EQ(Candidates(kStm16, kAu416c, 48, 48), (std::vector<int>{0}));
    EXPECT_EQ(Candidates(kOc3, kSts1, 1, 3), (std::vector<int>{0, 1, 2}));
    // An AU-4-4c at (1) to (3) of an STM-4 would start at 12, 24 and 36.
    EXPECT_EQ(Candidates(kStm4, kAu44c, 12, 48), (std::vector<int>{0}));
}

// A use is a type, its first timeslot and its width. The kind is compared as well as the range: a
// path is refused on timeslot 1 although no member occupies it.
TEST(TmTimeslotsTest, MembersAndPathsNeverShareALineAndOverlapsAreTaken) {
    const SlotUse group{kGroup, 0, 1};
    const SlotUse members[] = {group, {kAu3v, 0, 1}, {kAu3v, 2, 1}};
    EXPECT_FALSE(IsTimeslotFree(kAu3v, 0, 1, members));
    EXPECT_TRUE(IsTimeslotFree(kAu3v, 1, 1, members)) << "the group takes no timeslot";
    EXPECT_FALSE(IsTimeslotFree(kAu3, 1, 1, members)) << "a path beside members";
    // An AU-4 at 3 with width 3 covers timeslots 3, 4 and 5, so 5 is taken and 6 is the first free
    // one after it.
    const SlotUse path[] = {{kAu4, 3, 3}};
    EXPECT_FALSE(IsTimeslotFree(kAu3v, 0, 1, path)) << "a member beside a path";
    EXPECT_FALSE(IsTimeslotFree(kAu3, 5, 1, path));
    EXPECT_TRUE(IsTimeslotFree(kAu3, 6, 1, path));
    EXPECT_TRUE(IsTimeslotFree(kAu4v, 0, 3, std::span<const SlotUse>{}));
}

TEST(TmTimeslotsTest, ALineTakesOnePathOrOneGroupOfMembersOfOneSize) {
    const std::vector<int> none, group{kGroup}, path{kAu4};
    // Both lists reach their limit with the same capacity: 21 members of one timeslot or 7 members
    // of three. The group itself is in the list but does not count as a member.
    std::vector<int> small{kGroup}, large{kGroup};
    for (int n = 0; n < 21; ++n) small.push_back(kAu3v);
    for (int n = 0; n < 7; ++n) large.push_back(kAu4v);
    // The active list is held by reference, so the rows see later changes to the vectors. The
    // table has to be run before the pop_back calls below.
    struct Case {
        const char* what;
        const std::vector<int>& active;
        int type;
        bool loading;
        bool taken;
    };
    // A member needs its group to be present already, except while loading, when the text may list
    // members first.
    const Case cases[] = {
        {"empty: a path", none, kAu4, false, false},         {"empty: the group", none, kGroup, false, false},
        {"empty: a member", none, kAu3v, false, true},       {"empty, loading: a member", none, kSts1v, true, false},
        {"group: a member", group, kAu3v, false, false},     {"group: a path", group, kAu3, false, true},
        {"group: a second group", group, kGroup, false, true}, {"path: a second path", path, kAu3, false, true},
        {"21 small: one more", small, kAu3v, false, true},   {"21 small: a large one", small, kAu4v, false, true},
        {"7 large: one more", large, kSts3v, false, true},   {"group: a payload type", group, 46, false, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLineSlotTaken(c.active, c.type, c.loading), c.taken) << c.what;
    small.pop_back();
    EXPECT_FALSE(IsLineSlotTaken(small, kAu3v, false)) << "the 21st";
    large.pop_back();
    EXPECT_FALSE(IsLineSlotTaken(large, kAu4v, false)) << "the 7th";
}

struct IndexCase {
    const char* what;
    int type;
    int parent;
    std::array<int, 3> position;
    int index;
};

// In an AU-3 the first level counts within 7: TU-11 {3, 1} gives 3 + 7 * 1 = 10. For a TU-2 in an
// AU-4 it is the second: {1, 5} gives 7 * 1 + 5 = 12. TU-12 {2, 6, 2} is the highest position and
// gives 62, the last of 63. A type and parent without a rule give 0.
constexpr IndexCase kIndexes[] = {
    {"TU-12 (2, 6, 2) in an AU-4", kTu12, kAu4, {2, 6, 2}, 62},
    {"TU-11 (3, 1) in an AU-3", kTu11, kAu3, {3, 1, -1}, 10},
    {"TU-2 (1, 5) in an AU-4", kTu2, kAu4, {1, 5, -1}, 12},
    {"VT1.5 (6, 3)", kVt15, kSts1, {6, 3, -1}, 27},
    {"TU-11 (3, 6, 3) in an AU-4", kTu11, kAu4, {2, 6, 3}, 83},
    {"TU-2 (6) in an AU-3", kTu2, kAu3, {6, -1, -1}, 6},
    {"TU-12 elsewhere", kTu12, kSts1, {1, 1, 1}, 0},
};

TEST(TmTimeslotsTest, TributaryIndexes) {
    for (const IndexCase& c : kIndexes)
        EXPECT_EQ(GetTributaryIndex(c.type, c.parent, c.position[0], c.position[1], c.position[2]), c.index) << c.what;
}

TEST(TmTimeslotsTest, BackgroundNumbersFromTheAttributes) {
    // The attribute is one-based and the result is one less, without a lower limit, so "0" gives
    // -1. Text that is no number, or a number too large for an int, gives 0.
    const std::pair<std::string_view, int> cases[] = {{"3", 2}, {"7", 6}, {"1", 0}, {"0", -1}, {"", 0},
                                                      {"x", 0}, {"-1", -2}, {"12345678901", 0}};
    for (const auto& [attribute, number] : cases) EXPECT_EQ(GetBackgroundNumber(attribute), number) << attribute;
}

}  // namespace timeslots_test
