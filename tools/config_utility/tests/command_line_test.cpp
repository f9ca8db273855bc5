/*
 * Checks ParseCommandLine, which takes a command line and an earlier identifier and returns the
 * identifier to use. A table of lines starts from 0, a second test chains usable and unusable
 * values, and a seeded random run only asks that the calls return.
 */
#include "tools/config_utility/command_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct CommandLineCase {
    const char* line;
    LONG expected;
};

// Fractions round to the nearest whole number and ties go to the even one: 7.6 gives 8, 2.5 gives
// 2, 3.5 gives 4. 2147483648 is one above the largest LONG and leaves 0.
constexpr CommandLineCase kCases[] = {
    {"/RUNAPPID:12", 12}, {"/runappid:12", 12}, {"/runappid:\"42\"", 42}, {"/\"runappid\":5", 0},
    {"/RUNAPPID:abc", 0}, {"xyz /RUNAPPID:3", 3}, {"/RUNAPPID:1 /RUNAPPID:2", 2}, {"/RUNAPPID:7.6", 8},
    {"/CONFIG:x", 0}, {"", 0}, {"   ", 0}, {"/RUNAPPID:2.5", 2}, {"/RUNAPPID:3.5", 4}, {"/RUNAPPID:-7", -7},
    {"/RUNAPPID:2147483647", 2147483647}, {"/RUNAPPID:2147483648", 0}, {"/RUNAPPID", 0}, {"/RUNAPPID:", 0},
    {"//:/RUNAPPID: 9 ", 9},
    // A slash inside quotes does not start an argument.
    {"/CONFIG:\"a/RUNAPPID:4\"", 0},
};

TEST(CommandLine, SetsTheApplicationIdentifier) {
    for (const CommandLineCase& c : kCases) {
        EXPECT_EQ(quor::config_utility::ParseCommandLine(c.line, 0), c.expected) << c.line;
    }
}

TEST(CommandLine, AnUnusableValueKeepsTheEarlierIdentifier) {
    // 5 is taken first; nan and 1e99 fit no LONG, so neither replaces it.
    EXPECT_EQ(quor::config_utility::ParseCommandLine("/RUNAPPID:5 /RUNAPPID:nan /RUNAPPID:1e99", 0), 5);
    EXPECT_EQ(quor::config_utility::ParseCommandLine("/CONFIG:1", 17), 17);
}

// Bounded random lines of the characters that matter never stop the parser.
TEST(CommandLine, RandomLinesAreHarmless) {
    std::mt19937 random(45);
    const std::string alphabet = "/:\" RUNAPPIDrunappid0123456789.-+eE\tx";
    for (int round = 0; round < 20000; ++round) {
        std::string line(random() % 40, ' ');
        for (char& c : line) c = alphabet[random() % alphabet.size()];
        (void)quor::config_utility::ParseCommandLine(line, 0);
    }
}

}  // namespace
