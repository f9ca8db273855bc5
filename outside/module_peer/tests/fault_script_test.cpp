/*
 * Checks which datagrams a FaultScript lets through, in what order and when, with the time passed
 * in as a number so that no test has to wait. Through sends three datagrams and gives back their
 * first bytes as a string for the cases to compare.
 */
#include "outside/module_peer/fault_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using Fault = FaultScript::Fault;

// Datagrams 1, 2, 3 (one byte each, two for the corruption and the cut)
// through one scripted step, as the far side sees them at time 0.
struct FaultCase {
    const char* name;
    Fault fault;
    std::size_t count;
    unsigned argument;
    std::string passed;  // the first bytes of what went on, in order
};

// Inverting turns 1 into FE and 2 into FD. That literal is split because 3 is a hex digit and
// would be drawn into the escape before it.
const FaultCase kFaultCases[] = {
    {"drop the next two", Fault::Drop, 2, 0, "3"},
    {"delay the first", Fault::Delay, 1, 0, "23"},
    {"duplicate the first", Fault::Duplicate, 1, 0, "1123"},
    {"hold the first behind the second", Fault::Reorder, 1, 0, "213"},
    {"invert the first byte of two", Fault::Corrupt, 2, 0, "\xFE\xFD" "3"},
    {"cut two to nothing", Fault::Cut, 2, 0, "3"},
};

std::string Through(FaultScript& script, unsigned long long now = 0) {
    std::string passed;
    for (const std::uint8_t first : {1, 2, 3})
        for (const auto& datagram : script.Apply({first, 0xAA}, now))
            if (!datagram.empty()) passed += static_cast<char>(datagram[0] < 4 ? '0' + datagram[0] : datagram[0]);
    return passed;
}

}  // namespace

// The second pass through the same script shows the step used up; a delayed datagram doesn't turn
// up in it either, as Due hands those out.
TEST(FaultScript, EachStepMeetsTheNextDatagramsThenTheyPass) {
    for (const FaultCase& step : kFaultCases) {
        FaultScript script;
        script.Add(step.fault, step.count, step.argument);
        EXPECT_EQ(Through(script), step.passed) << step.name;
        EXPECT_EQ(Through(script), "123") << step.name << ", once spent";
    }
}

// The first datagram is due at 1000 + 300 and the second at 1000 + 100, so the second comes out
// first, at 1100 exactly and not at 1099.
TEST(FaultScript, DelayedDatagramsComeDueInOrderOnTheClock) {
    FaultScript script;
    script.Add(Fault::Delay, 1, 300);
    script.Add(Fault::Delay, 1, 100);
    EXPECT_EQ(Through(script, 1000), "3");
    EXPECT_EQ(script.NextDue(), 1100u);
    EXPECT_TRUE(script.Due(1099).empty());
    const auto second = script.Due(1100);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0][0], 2);
    EXPECT_EQ(script.Due(5000).at(0)[0], 1);
    EXPECT_EQ(script.NextDue(), FaultScript::kNever);
}

TEST(FaultScript, ACutKeepsItsLengthAndASeededShareRepeats) {
    FaultScript cut;
    cut.Add(Fault::Cut, 1, 1);
    EXPECT_EQ(cut.Apply({1, 2, 3}, 0).at(0).size(), 1u);
    const auto share = [](unsigned seed) {
        FaultScript script;
        script.DropShare(30, seed);
        std::string kept;
        for (int i = 0; i < 200; ++i) kept += script.Apply({1}, 0).empty() ? '-' : '+';
        return kept;
    };
    const std::string first = share(7);
    EXPECT_EQ(first, share(7));
    // 30 % of 200 is 60 on average, and the wide bounds leave room for the seed's spread.
    const auto dropped = std::count(first.begin(), first.end(), '-');
    EXPECT_GT(dropped, 30);
    EXPECT_LT(dropped, 100);
}
