// The scan plot: a document that parses, on a white ground, with both axes
// titled and ticked at round values, the envelope and the PMD delay's line
// with their key; records whose step or samples are no numbers still plot,
// with no "nan" or "inf" anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "instruments/pmd/scan_plot.h"

namespace Quellis {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Eight samples from -1.75 in steps of 0.5 end at 1.75. The peak 1.0 is the fifth, at 0.25, and
// the delay 0.35 lies inside the axis. The name holds markup characters, which must be escaped for
// the document to parse.
const ScanPlot kNormal{"DUT-7 <a&b>", -1.75, 0.5, {0.0, 0.1, 0.4, 0.9, 1.0, 0.6, 0.2, 0.05}, 0.35, 0.96, 1530, 1570};

struct Parsed {
    pugi::xml_document document;
    std::vector<std::string> texts;       // every <text>, in order
    std::vector<std::string> polylines;   // their points
    std::size_t red_lines = 0;
};

// Results go out through a reference because the ASSERT macros need a void function. They leave
// this function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void Parse(const std::string& svg, Parsed& parsed) {
    const pugi::xml_parse_result result = parsed.document.load_string(svg.c_str());
    ASSERT_TRUE(result) << result.description() << "\n" << svg;
    const pugi::xml_node root = parsed.document.child("svg");
    ASSERT_TRUE(root);
    // Direct children of the root are looked at, so a shape nested in a group wouldn't be counted.
    for (const pugi::xml_node node : root.children()) {
        if (std::string(node.name()) == "text") parsed.texts.push_back(node.child_value());
        if (std::string(node.name()) == "polyline") parsed.polylines.push_back(node.attribute("points").value());
        // The two heights must differ, so a horizontal red stroke isn't taken for the delay's
        // line.
        if (std::string(node.name()) == "line" && std::string(node.attribute("stroke").value()) == "red" &&
            std::string(node.attribute("y1").value()) != std::string(node.attribute("y2").value()))
            ++parsed.red_lines;
    }
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a plain char can hold, hence the unsigned
    // cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Counts the gaps plus one, which relies on single spaces between points: "1,2 3,4" gives 2.
std::size_t PointCount(const std::string& points) {
    return points.empty() ? 0 : static_cast<std::size_t>(std::count(points.begin(), points.end(), ' ')) + 1;
}

}  // namespace

TEST(ScanPlotTest, ANormalScanHasTitledAxesRoundTicksAWhiteGroundAndAKey) {
    const std::string svg = PlotSvg(kNormal);
    Parsed parsed;
    ASSERT_NO_FATAL_FAILURE(Parse(svg, parsed));
    // child returns the first rect, so the ground must come before the frame; SVG paints in
    // document order, and a later ground would cover the plot.
    const pugi::xml_node ground = parsed.document.child("svg").child("rect");
    EXPECT_STREQ(ground.attribute("fill").value(), "white");
    EXPECT_STREQ(ground.attribute("width").value(), "100%");
    // The parser gives the text back unescaped, so the name must read exactly as it was passed in.
    EXPECT_TRUE(Has(parsed.texts, "DUT-7 <a&b>: PMD delay 0.35 ps, Gaussian factor 0.96, signal band 1530 to 1570 nm"));
    EXPECT_TRUE(Has(parsed.texts, "Delay (ps)"));
    EXPECT_TRUE(Has(parsed.texts, "Envelope amplitude (a.u.)"));
    // The round steps of 0.5 inside -1.75 to 1.75 run from -1.5 to 1.5; the fractions 0.2 to 0.8
    // come from the amplitude axis.
    for (const char* tick : {"-1.5", "-1", "-0.5", "0", "0.5", "1", "1.5", "0.2", "0.4", "0.6", "0.8"})
        EXPECT_TRUE(Has(parsed.texts, tick)) << tick;
    EXPECT_FALSE(Has(parsed.texts, "-1.75"));  // the ends are no ticks of their own
    EXPECT_TRUE(Has(parsed.texts, "PMD envelope"));
    EXPECT_TRUE(Has(parsed.texts, "PMD delay 0.35 ps"));
    ASSERT_EQ(parsed.polylines.size(), 1u);
    EXPECT_EQ(PointCount(parsed.polylines[0]), 8u);
    EXPECT_EQ(parsed.red_lines, 1u);
    // The first and the last sample stand on the plot's left and right edges.
    EXPECT_EQ(parsed.polylines[0].substr(0, 6), "75.00,");
    // The leading space and the comma tie the match to a whole x value, so 1620.00 or a y of
    // 620.00 doesn't satisfy it.
    EXPECT_NE(parsed.polylines[0].find(" 620.00,"), std::string::npos);
}

// The peak (1.0) stands below the frame's top edge, and the amplitude axis
// names a value at or above it, 1 among them.
TEST(ScanPlotTest, ThePeakStandsClearOfTheFrameUnderATickOfItsOwn) {
    Parsed parsed;
    ASSERT_NO_FATAL_FAILURE(Parse(PlotSvg(kNormal), parsed));
    const pugi::xml_node svg = parsed.document.child("svg");
    // The frame is the rect without a fill. SVG's y grows downwards, so the highest point has the
    // smallest y and must still exceed the frame's top by more than 5.
    const double top = svg.find_child_by_attribute("rect", "fill", "none").attribute("y").as_double();
    double highest = 1e9;
    std::istringstream points(parsed.polylines.at(0));
    double x = 0, y = 0;
    char comma = 0;
    while (points >> x >> comma >> y) highest = std::min(highest, y);
    EXPECT_GT(highest, top + 5);
    std::vector<std::string> amplitudes;
    // Texts anchored at their end are taken for the amplitude labels, which keeps the "1" of the
    // delay axis from passing for the one wanted here.
    for (const pugi::xml_node text : svg.children("text"))
        if (std::string(text.attribute("text-anchor").value()) == "end") amplitudes.push_back(text.child_value());
    EXPECT_TRUE(Has(amplitudes, "1")) << ::testing::PrintToString(amplitudes);
}

// Each degenerate record: how many lines its envelope makes, with how many
// points, and whether the delay's line is drawn.
struct Degenerate {
    const char* name;
    ScanPlot plot;
    // A sample that isn't finite breaks the envelope: {1, NaN, 3, 4} leaves a line of one point
    // and a line of two.
    std::vector<std::size_t> lines;  // points of each line
    bool delay_line;
    const char* x_title;
};

class DegenerateScans : public ::testing::TestWithParam<Degenerate> {};

TEST_P(DegenerateScans, PlotWithoutNanOrInf) {
    const Degenerate& c = GetParam();
    const std::string svg = PlotSvg(c.plot);
    Parsed parsed;
    ASSERT_NO_FATAL_FAILURE(Parse(svg, parsed));
    // Lower case is searched so that spellings such as "NaN" or "Infinity" are caught as well.
    EXPECT_EQ(Lower(svg).find("nan"), std::string::npos) << svg;
    EXPECT_EQ(Lower(svg).find("inf"), std::string::npos) << svg;
    std::vector<std::size_t> lines;
    for (const std::string& points : parsed.polylines) lines.push_back(PointCount(points));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(parsed.red_lines, c.delay_line ? 1u : 0u);
    EXPECT_TRUE(Has(parsed.texts, c.x_title));
}

constexpr char kDelay[] = "Delay (ps)";
// Used when the start or the step isn't finite or the step is zero, as samples then have no delay
// to stand at.
constexpr char kIndex[] = "Sample index (no delay step recorded)";

// On the index axis the delay has no place, so the first four cases expect no red line. On a delay
// axis it is drawn when it falls inside: 1.5 does among four samples from 0 in steps of 1, 7
// doesn't between 0 and 1. OneSample has its sample at 2 yet shows a delay of 2.5, so a single
// sample still needs an axis of some width. AllNan has no envelope at all but keeps its delay
// line.
INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateScans,
    ::testing::Values(Degenerate{"ZeroStep", {"a", 0, 0, {3, 2, 1}, 0.5, 0, 0, 0}, {3}, false, kIndex},
                      Degenerate{"NanStep", {"a", 0, kNaN, {3, 2, 1}, 0.5, 0, 0, 0}, {3}, false, kIndex},
                      Degenerate{"InfiniteStep", {"a", 0, kInf, {3, 2, 1}, 0.5, 0, 0, 0}, {3}, false, kIndex},
                      Degenerate{"NanStart", {"a", kNaN, 0.5, {3, 2, 1}, 0.5, 0, 0, 0}, {3}, false, kIndex},
                      Degenerate{"NanSample", {"a", 0, 1, {1, kNaN, 3, 4}, 2.5, 0, 0, 0}, {1, 2}, true, kDelay},
                      Degenerate{"InfiniteSamples", {"a", 0, 1, {kInf, 1, 2, -kInf}, 1.5, 0, 0, 0}, {2}, true, kDelay},
                      Degenerate{"NanDelayAndFactors", {"a", 0, 1, {1, 2}, kNaN, kNaN, kInf, kNaN}, {2}, false, kDelay},
                      Degenerate{"DelayOutside", {"a", 0, 1, {1, 2}, 7, 0, 0, 0}, {2}, false, kDelay},
                      Degenerate{"Empty", {"a", 0, 0, {}, 0, 0, 0, 0}, {}, false, kIndex},
                      Degenerate{"OneSample", {"b", 2, 0.1, {3}, 2.5, 0, 0, 0}, {1}, true, kDelay},
                      Degenerate{"Flat", {"b", 2, 0.1, {3, 3}, 99, 0, 0, 0}, {2}, false, kDelay},
                      Degenerate{"AllNan", {"c", 0, 1, {kNaN, kNaN}, 0.5, 0, 0, 0}, {}, true, kDelay}),
    [](const ::testing::TestParamInfo<Degenerate>& info) { return std::string(info.param.name); });

}  // namespace Quellis
