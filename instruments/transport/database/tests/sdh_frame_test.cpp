/*
 * Checks the rate steps SdhFrame derives from its rate, container and tributary indices, and the
 * helper that cuts a number to a few leading digits. Expected steps are written as quotients, so
 * that the numerator and the frame size behind each stay visible.
 */
#include "instruments/transport/database/sdh_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// An index out of range is replaced by 0 instead of being refused. Rates end at 6 and containers
// at 8, and a single argument sets the tributary.
TEST(SdhFrame, IndicesOutsideTheirRangeStayZero) {
    EXPECT_EQ(SdhFrame(7, 2, 1).GetRateIndex(), 0);
    EXPECT_EQ(SdhFrame(-1, 2, 1).GetRateIndex(), 0);
    EXPECT_EQ(SdhFrame(3, 9, 1).GetContainerIndex(), 0);
    EXPECT_EQ(SdhFrame(3, 9, 4).GetTributaryIndex(), 0);
    EXPECT_EQ(SdhFrame(2).GetTributaryIndex(), 2);
    EXPECT_EQ(SdhFrame(-2).GetTributaryIndex(), 0);
}

TEST(SdhFrame, PathStepsOnEveryRate) {
    // Indexed by container. Entry 0 is not used, because container 0 is checked separately with
    // both values of the flag; container 5 gives 8 / (6264 * 12).
    const int factor[] = {1, 3, 1, 6, 9, 12, 24, 48, 192};
    for (int rate = 0; rate <= 6; ++rate) {
        EXPECT_DOUBLE_EQ(SdhFrame(rate, 0, 0).GetPathRateStep(false), 8.0 / 6120) << rate;
        EXPECT_DOUBLE_EQ(SdhFrame(rate, 0, 0).GetPathRateStep(true), 8.0 / 6264) << rate;
        EXPECT_DOUBLE_EQ(SdhFrame(rate, 0, 0).GetMsRateStep(), 8.0 / 6408) << rate;
        for (int container = 1; container <= 8; ++container)
            EXPECT_DOUBLE_EQ(SdhFrame(rate, container, 0).GetPathRateStep(false), 8.0 / (6264.0 * factor[container]))
                << rate << "/" << container;
    }
}

TEST(SdhFrame, LineAndMultiplexSectionSteps) {
    EXPECT_DOUBLE_EQ(SdhFrame(0, 0, 0).GetLineRateStep(), 8.0 / 6480);
    EXPECT_DOUBLE_EQ(SdhFrame(6, 0, 0).GetLineRateStep(), 8.0 / 1244160);
    // 96 / 76896 equals 8 / 6408, so the cap has no effect at rate 4. At rate 5 the same ratio
    // would need 384 / 307584, and the numerator stops at 255.
    EXPECT_DOUBLE_EQ(SdhFrame(4, 0, 0).GetMsRateStepCapped(), 96.0 / 76896);
    EXPECT_DOUBLE_EQ(SdhFrame(4, 0, 0).GetMsRateStepCapped(), SdhFrame(4, 0, 0).GetMsRateStep());
    EXPECT_DOUBLE_EQ(SdhFrame(5, 0, 0).GetMsRateStepCapped(), 255.0 / 307584);
    EXPECT_DOUBLE_EQ(SdhFrame(0).GetTributaryRateStep(), 2.0 / 208 * 0.25);
    EXPECT_DOUBLE_EQ(SdhFrame(2).GetTributarySingleRateStep(), 1.0 / 856 * 0.25);
}

TEST(SdhFrame, Truncation) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        unsigned n;
        double out;
    } cases[] = {
        {0.001, 1, 0.001},     {0.0034567, 1, 0.0034}, {5.67, 1, 5.6},     {0.0012, 1, 0.0012},
        {0.57, 1, 0.57},       {8.0 / 18792, 1, 4.2e-4}, {8.0 / 6120, 1, 1.3e-3}, {8.0 / 6264, 1, 1.2e-3},
        {8.0 / 6408, 1, 1.2e-3}, {-0.0034567, 1, -0.0034}, {0.0, 1, 0.0},     {inf, 1, inf},
        {-inf, 1, -inf},       {56.7, 1, 56.0},        {0.123456, 3, 0.1234},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(SdhFrame::TruncateToSignificantDigits(c.in, c.n), c.out) << c.in;
    // NaN never equals itself, so it can't be a row of the table.
    EXPECT_TRUE(std::isnan(SdhFrame::TruncateToSignificantDigits(std::nan(""), 1)));
}

}  // namespace
