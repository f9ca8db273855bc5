#pragma once
// The plot of a PMD measurement as an SVG document of its own: the envelope
// over its abscissa, the PMD delay as a vertical line, and the DUT, the PMD
// delay, the Gaussian factor and the signal band in the title.
#include <string>
#include <vector>

namespace Quellis {

struct ScanPlot {
    std::string dut;
    double abscissStart = 0.0;
    double abscissInc = 0.0;
    std::vector<double> envelope;
    double pmdDelay = 0.0;
    double gaussianFactor = 0.0;
    double waveMin = 0.0, waveMax = 0.0;
};

std::string PlotSvg(const ScanPlot& plot);

}  // namespace Quellis
