// The monitor's timeline: rows labelled with each query and its response
// time, under an axis that starts at the first query, bars never too thin
// to see.
#include "remote/client/app/query_timeline.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace quor::remote::client {

namespace {

// The x and width of each bar, in order.
std::vector<std::pair<double, double>> Bars(const std::string& svg) {
    static const std::regex bar(R"re(<rect x="([0-9.]+)" y="[0-9]+" width="([0-9.e+-]+)" height="12")re");
    std::vector<std::pair<double, double>> bars;
    for (std::sregex_iterator it(svg.begin(), svg.end(), bar), end; it != end; ++it)
        bars.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return bars;
}

TEST(QueryTimelineTest, LateBurstSpreadsOverTheAxisWithLabelledRows) {
    // A minute of nothing, then three quick queries within 40 ms.
    const std::vector<TimedQuery> queries = {
        {60000.0, 60000.4, "*IDN?"}, {60010.0, 60012.5, "SYST:ERR?"}, {60030.0, 60040.0, "INST:CAT:FULL?"}};
    const std::string svg = QueryTimelineSvg(queries);
    for (const char* label : {">*IDN?  0.4 ms<", ">SYST:ERR?  2.5 ms<", ">INST:CAT:FULL?  10 ms<", ">0 ms<", ">40 ms<"})
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    const auto bars = Bars(svg);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_GE(bars[0].second, 3.0);                       // the quickest still shows
    EXPECT_NEAR(bars[2].first + bars[2].second, bars[0].first + 640, 0.01);  // the last answer ends the axis
    EXPECT_NEAR(bars[1].first - bars[0].first, 10.0 / 40 * 640, 0.01);
}

TEST(QueryTimelineTest, UnansweredAndEmptySessionsSaySo) {
    const std::string svg = QueryTimelineSvg({{5.0, -1, "BOGUS?"}, {7.0, 9.0, "a<b?"}});
    EXPECT_NE(svg.find(">BOGUS?  no response<"), std::string::npos);
    EXPECT_NE(svg.find("firebrick"), std::string::npos);
    EXPECT_NE(svg.find(">a&lt;b?  2 ms<"), std::string::npos);
    EXPECT_NE(QueryTimelineSvg({}).find(">no queries<"), std::string::npos);
}

}  // namespace

}  // namespace quor::remote::client
