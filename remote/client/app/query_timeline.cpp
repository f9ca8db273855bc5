/*
 * Draws a list of timed queries as one SVG text. A first pass over the queries finds the widest
 * label and the earliest and latest times, which fix the left margin, the height and the time
 * scale. The drawing pass then uses these for row shading, time grid, bars and labels, in that
 * order, since SVG paints later elements over earlier ones.
 */
#include "remote/client/app/query_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace quor::remote::client {

namespace {

constexpr int kPlotWidth = 640;       // px of the time axis
constexpr int kRow = 20;              // px a query
constexpr int kAxis = 32;             // px above the first row
constexpr int kCharWidth = 7;         // px of a 12 px monospace character
constexpr int kMinBar = 3;            // px of the quickest response
constexpr std::size_t kMaxLabel = 48; // characters of a query's text shown

// Control characters are dropped, as XML 1.0 forbids most of them even when escaped. The cast
// keeps bytes from 0x80 up, which a signed char would make negative and so lose.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out;
}

std::string Duration(double ms) {
    char text[32];
    // Rounding to whole milliseconds first lets %g drop idle zeros: 1500.2 gives "1.5 s". Below a
    // second, 2.5 gives "2.5 ms" and 12.3 gives "12 ms".
    if (ms >= 1000) std::snprintf(text, sizeof text, "%g s", std::round(ms) / 1000);
    else std::snprintf(text, sizeof text, ms >= 10 || ms == std::round(ms) ? "%.0f ms" : "%.1f ms", ms);
    return text;
}

// A tick step of 1, 2 or 5 times a power of ten that gives at most 8 ticks.
double TickStep(double span_ms) {
    // The span must be above zero for the logarithm. A span of 3000 gives raw 375 and power 100;
    // 100 and 200 are too small, so the step is 500.
    const double raw = span_ms / 8;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= raw) return factor * power;
    return 10 * power;
}

std::string Label(const TimedQuery& query) {
    // A cut text keeps 45 characters and three dots, so it never exceeds kMaxLabel.
    std::string text = query.text.size() > kMaxLabel ? query.text.substr(0, kMaxLabel - 3) + "..." : query.text;
    return text + "  " + (query.answered_ms < 0 ? std::string("no response") : Duration(query.answered_ms - query.sent_ms));
}

}  // namespace

std::string QueryTimelineSvg(const std::vector<TimedQuery>& queries) {
    std::size_t label_chars = 10;
    double start = queries.empty() ? 0 : queries.front().sent_ms, end = start;
    for (const TimedQuery& query : queries) {
        label_chars = std::max(label_chars, Label(query).size());
        start = std::min(start, query.sent_ms);
        // An unanswered query's -1 cannot move the end, because its sending time is compared too.
        end = std::max({end, query.sent_ms, query.answered_ms});
    }
    // At least 1 ms, so that an empty list or a lone unanswered query neither divides by zero in
    // x_of nor gives TickStep a zero span.
    const double span = std::max(1.0, end - start);
    // The 16 px are the 8 px before the text and a gap of 8 px before the axis.
    const int left = static_cast<int>(label_chars) * kCharWidth + 16;
    const int height = kAxis + static_cast<int>(std::max<std::size_t>(queries.size(), 1)) * kRow + 8;
    const auto x_of = [&](double ms) { return left + (ms - start) / span * kPlotWidth; };

    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << left + kPlotWidth + 40 << "\" height=\"" << height
        << "\" font-family=\"monospace\" font-size=\"12\">\n"
        << "  <rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "  <text x=\"8\" y=\"14\">query  response time</text>\n";
    for (std::size_t i = 1; i < queries.size(); i += 2)
        out << "  <rect x=\"0\" y=\"" << kAxis + static_cast<int>(i) * kRow << "\" width=\"" << left + kPlotWidth + 40
            << "\" height=\"" << kRow << "\" fill=\"#f2f2f2\"/>\n";
    // The axis: time since the first query, a grid line at each tick.
    const double step = TickStep(span);
    // The small allowance keeps a last tick that falls on the end of the span, where repeated
    // adding of a step such as 0.2 may overshoot slightly.
    for (double tick = 0; tick <= span + step / 1000; tick += step) {
        const double x = x_of(start + tick);
        out << "  <line x1=\"" << x << "\" y1=\"" << kAxis - 6 << "\" x2=\"" << x << "\" y2=\"" << height - 8
            << "\" stroke=\"#ccc\"/>\n  <text x=\"" << x << "\" y=\"" << kAxis - 10 << "\" text-anchor=\"middle\">"
            << Duration(tick) << "</text>\n";
    }
    if (queries.empty()) out << "  <text x=\"" << left << "\" y=\"" << kAxis + 14 << "\">no queries</text>\n";
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const TimedQuery& query = queries[i];
        const int y = kAxis + static_cast<int>(i) * kRow;
        const bool answered = query.answered_ms >= 0;
        // An answer after 150 ms in a span of 3000 ms gives 32 px. An unanswered query gets the
        // minimum width, and its colour tells it from a quick one.
        const double width =
            std::max<double>(kMinBar, answered ? (query.answered_ms - query.sent_ms) / span * kPlotWidth : 0);
        out << "  <rect x=\"" << x_of(query.sent_ms) << "\" y=\"" << y + 4 << "\" width=\"" << width
            << "\" height=\"" << kRow - 8 << "\" fill=\"" << (answered ? "steelblue" : "firebrick") << "\"/>\n"
            << "  <text x=\"8\" y=\"" << y + kRow - 6 << "\">" << Escaped(Label(query)) << "</text>\n";
    }
    out << "</svg>\n";
    return out.str();
}

}  // namespace quor::remote::client
