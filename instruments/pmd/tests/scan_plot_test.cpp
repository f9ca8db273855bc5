// The scan plot: a fixed envelope gives the same document byte for byte,
// one polyline of its points and the PMD delay's line, with the title's
// text escaped.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "instruments/pmd/scan_plot.h"

namespace Quellis {
namespace {

const char kGolden[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"400\" viewBox=\"0 0 640 400\">\n"
    "<title>DUT-7 &lt;a&amp;b&gt;: PMD delay 0.35, Gaussian factor 0.96, signal band 1530 to 1570</title>\n"
    "<text x=\"320\" y=\"25\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"14\">DUT-7 &lt;a&amp;b&gt;: PMD delay 0.35, Gaussian factor 0.96, band 1530 to 1570</text>\n"
    "<rect x=\"50\" y=\"50\" width=\"540\" height=\"300\" fill=\"none\" stroke=\"black\"/>\n"
    "<polyline fill=\"none\" stroke=\"blue\" points=\"50.00,350.00 127.14,320.00 204.29,230.00 281.43,80.00 358.57,50.00 435.71,170.00 512.86,290.00 590.00,335.00\"/>\n"
    "<line x1=\"374.00\" y1=\"50\" x2=\"374.00\" y2=\"350\" stroke=\"red\"/>\n"
    "<text x=\"50\" y=\"365\" font-family=\"sans-serif\" font-size=\"11\">-1.75</text>\n"
    "<text x=\"590\" y=\"365\" text-anchor=\"end\" font-family=\"sans-serif\" font-size=\"11\">1.75</text>\n"
    "</svg>\n";

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST(ScanPlotTest, AFixedEnvelopeGivesTheGoldenDocument) {
    const ScanPlot plot{"DUT-7 <a&b>", -1.75, 0.5, {0.0, 0.1, 0.4, 0.9, 1.0, 0.6, 0.2, 0.05}, 0.35, 0.96, 1530, 1570};
    const std::string svg = PlotSvg(plot);
    EXPECT_EQ(svg, kGolden);
    EXPECT_EQ(CountOf(svg, "<polyline "), 1u);
    EXPECT_EQ(CountOf(svg, "<line "), 1u);
    std::smatch points;
    ASSERT_TRUE(std::regex_search(svg, points, std::regex("points=\"([^\"]*)\"")));
    EXPECT_EQ(CountOf(points[1].str(), ",") , 8u);
    // Every element opened is closed: the document is well formed.
    EXPECT_EQ(CountOf(svg, "<svg "), CountOf(svg, "</svg>"));
    EXPECT_EQ(CountOf(svg, "<text "), CountOf(svg, "</text>"));
}

TEST(ScanPlotTest, AnEmptyOrFlatEnvelopeStillGivesAPlot) {
    for (const ScanPlot& plot : {ScanPlot{"a", 0, 0, {}, 0, 0, 0, 0}, ScanPlot{"b", 2, 0.1, {3, 3}, 99, 0, 0, 0}}) {
        const std::string svg = PlotSvg(plot);
        EXPECT_EQ(CountOf(svg, "<polyline "), 1u);
        EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
        EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
    }
}

}  // namespace Quellis
