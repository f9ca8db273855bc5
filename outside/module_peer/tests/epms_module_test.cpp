/*
 * Checks CountEpmsSeconds against tables of seconds with known totals, first over blocks and then
 * over a pattern's bits. Play turns runs into one entry per second, and each case is compared
 * count by count under its name. With 8000 blocks to a second, the 30 % that makes a second
 * severely errored is 2400.
 */
#include <gtest/gtest.h>

#include <vector>

#include "outside/module_peer/epms_module.h"

namespace {

constexpr std::uint32_t kBlocks = 8000;

// Runs of seconds: `count` seconds of `blocks` errored blocks each.
struct Run {
    int count;
    std::uint32_t blocks;
};
constexpr std::uint32_t kSes = kBlocks;  // every block errored
std::vector<EpmsSecond> Play(std::initializer_list<Run> runs) {
    std::vector<EpmsSecond> seconds;
    for (const Run& run : runs) seconds.insert(seconds.end(), static_cast<std::size_t>(run.count), {run.blocks});
    return seconds;
}

struct CountCase {
    const char* name;
    std::vector<EpmsSecond> seconds;
    EpmsCounts expected;
};

// Ten severely errored seconds in a row are unavailable from the first of them, and ten others in
// a row are available from their first. In the third case an errored second follows only 5 good
// ones, so 10 + 5 + 1 = 16 are unavailable. Errors in unavailable time don't count: the fifth case
// has 24 severe seconds but an ec of 14 * kSes.
TEST(EpmsCounting, SecondsAreCountedIntoAvailabilityErroredSecondsAndPeriods) {
    // In the errored blocks case the second with 2400 is severe, so bbe is 100 + 2399 = 2499, and
    // bber divides that by the 4 other seconds of 8000 blocks: 2499 / 32000 = 0.07809375.
    const CountCase cases[] = {
        {"unavailable after 10 SES", Play({{5, 0}, {10, kSes}, {15, 0}}), {.efs = 20, .as = 20, .uas = 10}},
        {"9 SES stay available",
         Play({{3, 0}, {9, kSes}, {8, 0}}),
         {.ec = 9 * kSes, .es = 9, .ses = 9, .efs = 11, .as = 20, .sep = 1, .esr = 0.45, .sesr = 0.45, .sepi = 0.05}},
        {"available again only after 10 clean",
         Play({{10, kSes}, {5, 0}, {1, kSes}, {14, 0}}),
         {.efs = 14, .as = 14, .uas = 16}},
        {"errored blocks",
         Play({{1, 0}, {1, 100}, {1, 2400}, {1, 2399}, {1, 0}}),
         {.ec = 4899, .bbe = 2499, .es = 3, .ses = 1, .efs = 2, .as = 5, .esr = 0.6, .sesr = 0.2,
          .bber = 0.07809375}},
        {"periods of 3 to 9 SES",
         Play({{2, kSes}, {1, 0}, {3, kSes}, {1, 0}, {9, kSes}, {1, 0}, {10, kSes}, {13, 0}}),
         {.ec = 14 * kSes, .es = 14, .ses = 14, .efs = 16, .as = 30, .uas = 10, .sep = 2, .esr = 14.0 / 30,
          .sesr = 14.0 / 30, .sepi = 2.0 / 30}},
        {"a trailing run shorter than 10 keeps the state",
         Play({{10, kSes}, {9, 0}}), {.as = 0, .uas = 19}},
    };
    for (const CountCase& c : cases) {
        const EpmsCounts got = CountEpmsSeconds(c.seconds, kBlocks);
        const EpmsCounts& want = c.expected;
        EXPECT_EQ(got.as, want.as) << c.name;
        EXPECT_EQ(got.uas, want.uas) << c.name;
        EXPECT_EQ(got.es, want.es) << c.name;
        EXPECT_EQ(got.ses, want.ses) << c.name;
        EXPECT_EQ(got.efs, want.efs) << c.name;
        EXPECT_EQ(got.ec, want.ec) << c.name;
        EXPECT_EQ(got.bbe, want.bbe) << c.name;
        EXPECT_EQ(got.sep, want.sep) << c.name;
        EXPECT_DOUBLE_EQ(got.esr, want.esr) << c.name;
        EXPECT_DOUBLE_EQ(got.sesr, want.sesr) << c.name;
        EXPECT_DOUBLE_EQ(got.bber, want.bber) << c.name;
        EXPECT_DOUBLE_EQ(got.sepi, want.sepi) << c.name;
    }
}

// The defect second has no errored block yet counts in es as well as ses.
TEST(EpmsCounting, ADefectMakesASeverelyErroredSecondWithoutErroredBlocks) {
    const std::vector<EpmsSecond> seconds = {{0, true}, {0, false}, {2399, false}};
    const EpmsCounts counts = CountEpmsSeconds(seconds, kBlocks);
    EXPECT_EQ(counts.ses, 1u);
    EXPECT_EQ(counts.es, 2u) << "2399 of 8000 is under 30 %";
    EXPECT_EQ(counts.bbe, 2399u);
}

// G.821 over a pattern's bits: one bit error makes an errored second, a
// ratio of 1e-3 or LSS a severely errored one, and availability follows
// the same 10-second rule.
TEST(EpmsCounting, APatternsBitsAreCountedAsG821Counts) {
    // At a million bits a second the 1e-3 limit falls on 1000 errors, which is why 999 and 1000
    // stand side by side.
    constexpr std::uint32_t kBits = 1000000;
    const struct {
        const char* name;
        std::vector<EpmsSecond> seconds;
        std::uint32_t es, ses, as, uas;
    } cases[] = {
        {"one bit error", {{0}, {1}, {0}}, 1, 0, 3, 0},
        {"just under and at 1e-3", {{999}, {1000}}, 2, 1, 2, 0},
        {"LSS", {{0, true}}, 1, 1, 1, 0},
        {"10 seconds at 2e-3", Play({{5, 0}, {10, 2000}, {15, 0}}), 0, 0, 20, 10},
    };
    for (const auto& c : cases) {
        const EpmsCounts got = CountEpmsSeconds(c.seconds, kBits, kEpmsBitsSevere);
        EXPECT_EQ(got.es, c.es) << c.name;
        EXPECT_EQ(got.ses, c.ses) << c.name;
        EXPECT_EQ(got.as, c.as) << c.name;
        EXPECT_EQ(got.uas, c.uas) << c.name;
    }
}

}  // namespace
