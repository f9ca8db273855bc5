/*
 * Builds the sets of path signal labels once and hands out references to them. Either side picks
 * one of its three sets by the Standard code and starts from a common set, to which the
 * transmitted side adds more. The sets are function statics, so the references stay valid while
 * the program runs.
 */
#include "instruments/transport/test_case/state/sctrl_path_labels.h"

#include "instruments/transport/test_case/state/path_mapping.h"

namespace path_labels {

namespace {

// The counter is wider than a label, so even a range up to 0xFF would end.
void AddRange(std::set<unsigned char>& labels, unsigned first, unsigned last) {
    for (unsigned label = first; label <= last; ++label) labels.insert(static_cast<unsigned char>(label));
}

// The labels both sides share, with the Standard's extras.
std::set<unsigned char> Common(std::uint8_t standard, unsigned first) {
    std::set<unsigned char> labels;
    AddRange(labels, first, 5);
    AddRange(labels, 0x12, 0x1B);
    if (standard == path_mapping::kStandardExtraLabels) labels.insert({0x1C, 0x20});
    labels.insert({0xCF, 0xFE});
    return labels;
}

// Labels 0, 6 and 0xFF are on the transmitted side only; expected labels start at 1.
std::set<unsigned char> BuildTransmitted(std::uint8_t standard) {
    std::set<unsigned char> labels = Common(standard, 0);
    labels.insert(6);
    if (standard == path_mapping::kStandardPdi) AddRange(labels, 0xE1, 0xFC);
    labels.insert(0xFF);
    return labels;
}

std::set<unsigned char> BuildExpected(std::uint8_t standard) { return Common(standard, 1); }

// Only the Standards that add labels have sets of their own; every other
// code shares the plain one.
template <std::set<unsigned char> (*Build)(std::uint8_t)>
const std::set<unsigned char>& Labels(std::uint8_t standard) {
    // Each Build function has its own three statics, made together at the first call.
    static const std::set<unsigned char> plain = Build(0), extra = Build(path_mapping::kStandardExtraLabels),
                                         pdi = Build(path_mapping::kStandardPdi);
    return standard == path_mapping::kStandardExtraLabels ? extra : standard == path_mapping::kStandardPdi ? pdi : plain;
}

}  // namespace

const std::set<unsigned char>& Transmitted(std::uint8_t standard) { return Labels<BuildTransmitted>(standard); }

const std::set<unsigned char>& Expected(std::uint8_t standard) { return Labels<BuildExpected>(standard); }

}  // namespace path_labels
