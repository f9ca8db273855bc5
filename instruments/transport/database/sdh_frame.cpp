/*
 * Derives frame sizes in bits, and from them the smallest error rates, out of three table indices.
 * The constructor brings each index into its table's range, which is why the lookups in the other
 * methods need no check. Rates are computed anew at each call, and the truncation helper uses none
 * of the object's state.
 */
#include "instruments/transport/database/sdh_frame.h"

#include <array>
#include <cmath>

namespace {

constexpr std::array<int, 7> kStsMultiplier = {1, 1, 3, 3, 12, 48, 192};
constexpr std::array<int, 9> kContainerFactor = {1, 3, 1, 6, 9, 12, 24, 48, 192};
constexpr std::array<int, 4> kTributaryPayloadBits = {208, 280, 856, 0};
constexpr double kSts1BitRate = 51'840'000.0;
constexpr double kFrameSeconds = 0.000125;

// The array is passed only so that its length N is deduced; -1 and N itself both give 0.
template <std::size_t N>
std::int32_t Within(const std::array<int, N>&, std::int32_t index) {
    return index >= 0 && index < static_cast<std::int32_t>(N) ? index : 0;
}

}  // namespace

SdhFrame::SdhFrame(std::int32_t rate, std::int32_t container, std::int32_t tributary)
    : rate_(Within(kStsMultiplier, rate)),
      container_(Within(kContainerFactor, container)),
      tributary_(Within(kTributaryPayloadBits, tributary)) {}

double SdhFrame::Multiplier() const { return kStsMultiplier[rate_]; }

double SdhFrame::FrameBits() const { return Multiplier() * kSts1BitRate * kFrameSeconds; }

// Dividing by m brings the payload back to one STS-1, so the rate index cancels out and only
// container and flag matter.
double SdhFrame::GetPathPayloadBits(bool flag) const {
    const double m = Multiplier();
    const double payload = FrameBits() - 216.0 * m;
    if (container_ == 0 && !flag) return payload / m - 144.0;
    return payload * kContainerFactor[container_] / m;
}

// The multiplier cancels here too: 8m over 6408m is 1/801 at each rate index.
double SdhFrame::GetMsRateStep() const {
    const double m = Multiplier();
    return 8.0 * m / (FrameBits() - 72.0 * m);
}

// At rate index 5, m is 48 and 8m is 384, so 255 / 307584 is returned, about 0.00083.
double SdhFrame::GetMsRateStepCapped() const {
    const double m = Multiplier();
    const double errored = 8.0 * m > 255.0 ? 255.0 : 8.0 * m;
    return errored / (FrameBits() - 72.0 * m);
}

// Tributary index 3 has 0 bits, for which the floating-point division gives infinity.
double SdhFrame::GetTributaryRateStep() const { return 2.0 / kTributaryPayloadBits[tributary_] * 0.25; }

double SdhFrame::GetTributarySingleRateStep() const { return 1.0 / kTributaryPayloadBits[tributary_] * 0.25; }

double SdhFrame::TruncateToSignificantDigits(double value, unsigned n) {
    if (value == 0.0 || !std::isfinite(value)) return value;
    if (value < 0.0) return -TruncateToSignificantDigits(-value, n);
    // The scale moves the leading digit and n more in front of the point: 0.00125 with n = 1 has
    // exponent 3, is scaled by 10^4 to 12.5 and comes back as 0.0012.
    const double exponent = std::ceil(-std::log10(value));
    const double scale = std::pow(10.0, exponent + n);
    const double scaled = value * scale;
    // 0.0012 x 10^4 is 11.999...: a value that has no more digits than are
    // kept must not lose its last one to the binary form.
    const double nearest = std::round(scaled);
    if (std::fabs(scaled - nearest) <= 4.0 * std::fabs(scaled) * 2.220446049250313e-16) return nearest / scale;
    return std::floor(scaled) / scale;
}
