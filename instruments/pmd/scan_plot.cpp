#include "instruments/pmd/scan_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Quellis {
namespace {

constexpr double kWidth = 640, kHeight = 440;
constexpr double kLeft = 75, kRight = 620, kTop = 45, kBottom = 360;
constexpr int kWantedTicks = 6;

std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// A value for a reader: a number, or a word where there is none.
std::string Shown(double value) { return std::isfinite(value) ? Format("%g", value) : std::string("none"); }

// Text for the document: the five characters XML reserves, escaped.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

struct Range {
    double low, high;
};

// A round step (1, 2 or 5 times a power of ten; a whole number when
// `whole`) for about kWantedTicks values across `range`.
double Step(Range range, bool whole) {
    // Halves first: the span of two finite values may be beyond a double.
    const double raw = (range.high * 0.5 - range.low * 0.5) / (kWantedTicks - 1) * 2;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double scaled = raw / power;
    const double step = (scaled < 1.5 ? 1 : scaled < 3 ? 2 : scaled < 7 ? 5 : 10) * power;
    return whole ? std::max(step, 1.0) : step;
}

// Values at a round step inside `range`.
std::vector<double> Ticks(Range range, bool whole) {
    const double step = Step(range, whole);
    std::vector<double> ticks;
    for (double k = std::ceil(range.low / step - 1e-9); k * step <= range.high + step * 1e-9; ++k)
        ticks.push_back(k == 0 ? 0.0 : k * step);
    return ticks;
}

// The abscissa of each sample: the delay from the record's start and step,
// or the sample's index when the step is zero or either is no number.
struct Abscissa {
    bool delay;
    double start, step;
    double at(std::size_t i) const { return start + step * static_cast<double>(i); }
};

Abscissa AbscissaOf(const ScanPlot& plot) {
    const Abscissa delay{true, plot.abscissStart, plot.abscissInc};
    const std::size_t last = plot.envelope.empty() ? 0 : plot.envelope.size() - 1;
    if (plot.abscissInc != 0 && std::isfinite(plot.abscissInc) && std::isfinite(plot.abscissStart) &&
        std::isfinite(delay.at(last)))
        return delay;
    return {false, 0.0, 1.0};
}

Range XRange(const Abscissa& x, std::size_t n) {
    const double first = x.at(0), last = n > 1 ? x.at(n - 1) : first + 1.0;
    return {std::min(first, last), std::max({first, last, std::nextafter(first, last + 1.0)})};
}

// The finite samples' span, with zero in it, widened by a twentieth and out
// to round ticks: the peak stands clear of the frame, under a tick of its own.
Range YRange(const std::vector<double>& envelope) {
    Range range{0.0, 0.0};
    for (const double v : envelope) {
        if (!std::isfinite(v)) continue;
        range.low = std::min(range.low, v);
        range.high = std::max(range.high, v);
    }
    if (range.high <= range.low) range.high = range.low + 1.0;
    const double margin = (range.high * 0.5 - range.low * 0.5) * 0.1;
    const Range padded{range.low < 0 ? range.low - margin : range.low, range.high + margin};
    const double step = Step(padded, false);
    const Range rounded{std::floor(padded.low / step) * step, std::ceil(padded.high / step) * step};
    return std::isfinite(rounded.low) && std::isfinite(rounded.high) ? rounded : range;
}

class Canvas {
public:
    Canvas(Range x, Range y, bool whole_x) : x_(x), y_(y), whole_x_(whole_x) {}
    double X(double x) const { return kLeft + Share(x, x_) * (kRight - kLeft); }
    double Y(double y) const { return kBottom - Share(y, y_) * (kBottom - kTop); }
    bool InX(double x) const { return x >= x_.low && x <= x_.high; }

    // The grid lines and tick labels of both axes, with their titles.
    std::string Axes(const std::string& x_title, const std::string& y_title) const {
        std::string svg;
        for (const double t : Ticks(x_, whole_x_)) {
            svg += Format("<line x1=\"%.2f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.0f\" stroke=\"#dddddd\"/>\n", X(t), kTop,
                          X(t), kBottom);
            svg += Format("<text x=\"%.2f\" y=\"%.0f\" text-anchor=\"middle\"%s>%g</text>\n", X(t), kBottom + 16,
                          kFont, t);
        }
        for (const double t : Ticks(y_, false)) {
            svg += Format("<line x1=\"%.0f\" y1=\"%.2f\" x2=\"%.0f\" y2=\"%.2f\" stroke=\"#dddddd\"/>\n", kLeft, Y(t),
                          kRight, Y(t));
            svg += Format("<text x=\"%.0f\" y=\"%.2f\" text-anchor=\"end\"%s>%g</text>\n", kLeft - 6, Y(t) + 4,
                          kFont, t);
        }
        svg += Format("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"black\"/>\n",
                      kLeft, kTop, kRight - kLeft, kBottom - kTop);
        svg += Format("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\"%s>", (kLeft + kRight) / 2, kBottom + 40,
                      kFont) +
               x_title + "</text>\n";
        svg += Format("<text x=\"18\" y=\"%.0f\" text-anchor=\"middle\" transform=\"rotate(-90 18 %.0f)\"%s>",
                      (kTop + kBottom) / 2, (kTop + kBottom) / 2, kFont) +
               y_title + "</text>\n";
        return svg;
    }

    static constexpr const char* kFont = " font-family=\"sans-serif\" font-size=\"12\"";

private:
    // Where `v` lies from the range's low end (0) to its high end (1).
    static double Share(double v, Range r) { return (v * 0.5 - r.low * 0.5) / (r.high * 0.5 - r.low * 0.5); }

    Range x_, y_;
    bool whole_x_;
};

// The envelope as lines between neighbouring finite samples: a sample that
// is no number breaks the line.
std::string EnvelopeLines(const ScanPlot& plot, const Abscissa& x, const Canvas& canvas) {
    std::string svg, points;
    std::size_t count = 0;
    double last_x = 0, last_y = 0;
    // A sample between two that are no numbers shows as a dot.
    const auto flush = [&] {
        if (count > 0) svg += "<polyline fill=\"none\" stroke=\"blue\" points=\"" + points + "\"/>\n";
        if (count == 1) svg += Format("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"2\" fill=\"blue\"/>\n", last_x, last_y);
        points.clear();
        count = 0;
    };
    for (std::size_t i = 0; i < plot.envelope.size(); ++i) {
        if (!std::isfinite(plot.envelope[i])) {
            flush();
            continue;
        }
        if (!points.empty()) points += ' ';
        last_x = canvas.X(x.at(i));
        last_y = canvas.Y(plot.envelope[i]);
        points += Format("%.2f,%.2f", last_x, last_y);
        ++count;
    }
    flush();
    return svg;
}

// The key of the two lines, in a row under the delay axis's title, clear
// of the plot.
std::string Legend(const std::string& delay_entry, bool delay_drawn) {
    const struct {
        const char* colour;
        std::string text;
        bool line;
    } entries[] = {{"blue", "PMD envelope", true}, {"red", delay_entry, delay_drawn}};
    std::string svg;
    const double y = kHeight - 14;
    for (int i = 0; i < 2; ++i) {
        const double left = kLeft + 200 * i;
        if (entries[i].line)
            svg += Format("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"%s\" stroke-width=\"2\"/>\n",
                          left, y - 4, left + 22, y - 4, entries[i].colour);
        svg += Format("<text x=\"%.0f\" y=\"%.0f\"%s>", left + 28, y, Canvas::kFont) + Escaped(entries[i].text) +
               "</text>\n";
    }
    return svg;
}

}  // namespace

std::string PlotSvg(const ScanPlot& plot) {
    const Abscissa x = AbscissaOf(plot);
    const Canvas canvas(XRange(x, plot.envelope.size()), YRange(plot.envelope), !x.delay);
    const std::string summary = ": PMD delay " + Shown(plot.pmdDelay) + " ps, Gaussian factor " +
                                Shown(plot.gaussianFactor) + ", signal band " + Shown(plot.waveMin) + " to " +
                                Shown(plot.waveMax) + " nm";

    std::string svg = Format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
        kWidth, kHeight, kWidth, kHeight);
    svg += "<title>" + Escaped(plot.dut + summary) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += Format("<text x=\"%.0f\" y=\"25\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"14\">",
                  kWidth / 2) +
           Escaped(plot.dut + summary) + "</text>\n";
    svg += canvas.Axes(x.delay ? "Delay (ps)" : "Sample index (no delay step recorded)", "Envelope amplitude (a.u.)");
    svg += EnvelopeLines(plot, x, canvas);
    // The delay stands on the delay axis only, where it falls inside it.
    const bool delay_drawn = x.delay && std::isfinite(plot.pmdDelay) && canvas.InX(plot.pmdDelay);
    if (delay_drawn)
        svg += Format("<line x1=\"%.2f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.0f\" stroke=\"red\" stroke-width=\"2\"/>\n",
                      canvas.X(plot.pmdDelay), kTop, canvas.X(plot.pmdDelay), kBottom);
    svg += Legend("PMD delay " + Shown(plot.pmdDelay) + (std::isfinite(plot.pmdDelay) ? " ps" : ""), delay_drawn);
    svg += "</svg>\n";
    return svg;
}

}  // namespace Quellis
