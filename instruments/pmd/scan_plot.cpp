#include "instruments/pmd/scan_plot.h"

#include <algorithm>
#include <cstdio>

namespace Quellis {
namespace {

constexpr double kWidth = 640, kHeight = 400, kMargin = 50;

std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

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

}  // namespace

std::string PlotSvg(const ScanPlot& plot) {
    const std::size_t n = plot.envelope.size();
    const double x0 = plot.abscissStart;
    const double x1 = n > 1 ? x0 + plot.abscissInc * static_cast<double>(n - 1) : x0 + 1.0;
    double low = 0.0, high = 0.0;
    for (const double v : plot.envelope) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (high <= low) high = low + 1.0;
    const auto X = [&](double x) { return kMargin + (x - x0) / (x1 - x0) * (kWidth - 2 * kMargin); };
    const auto Y = [&](double y) { return kHeight - kMargin - (y - low) / (high - low) * (kHeight - 2 * kMargin); };

    std::string svg = Format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
        kWidth, kHeight, kWidth, kHeight);
    svg += "<title>" + Escaped(plot.dut) +
           Format(": PMD delay %g, Gaussian factor %g, signal band %g to %g", plot.pmdDelay, plot.gaussianFactor,
                  plot.waveMin, plot.waveMax) +
           "</title>\n";
    svg += "<text x=\"320\" y=\"25\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"14\">" +
           Escaped(plot.dut) + Format(": PMD delay %g, Gaussian factor %g, band %g to %g", plot.pmdDelay,
                                      plot.gaussianFactor, plot.waveMin, plot.waveMax) +
           "</text>\n";
    svg += Format("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"black\"/>\n",
                  kMargin, kMargin, kWidth - 2 * kMargin, kHeight - 2 * kMargin);
    svg += "<polyline fill=\"none\" stroke=\"blue\" points=\"";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) svg += ' ';
        svg += Format("%.2f,%.2f", X(x0 + plot.abscissInc * static_cast<double>(i)), Y(plot.envelope[i]));
    }
    svg += "\"/>\n";
    const double pmdX = std::clamp(X(plot.pmdDelay), kMargin, kWidth - kMargin);
    svg += Format("<line x1=\"%.2f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.0f\" stroke=\"red\"/>\n", pmdX, kMargin, pmdX,
                  kHeight - kMargin);
    svg += Format("<text x=\"%.0f\" y=\"%.0f\" font-family=\"sans-serif\" font-size=\"11\">%g</text>\n", kMargin,
                  kHeight - kMargin + 15, x0);
    svg += Format("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"end\" font-family=\"sans-serif\" font-size=\"11\">%g</text>\n",
                  kWidth - kMargin, kHeight - kMargin + 15, x1);
    svg += "</svg>\n";
    return svg;
}

}  // namespace Quellis
