/*
 * Stateless computations on values the caller passes in. The decoder builds each field from single
 * bytes, so the buffer needs no particular alignment. The ratio function and the line writer both
 * take raw 16-bit samples: one turns them into decibels and a verdict, the other into text.
 */
#include "instruments/pmd/scan_data.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace Quellis {
namespace {

std::uint32_t Word(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
           std::uint32_t{at[3]} << 24;
}

double Single(const std::uint8_t* at) {
    const std::uint32_t bits = Word(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return static_cast<double>(value);
}

// A NaN compares false with everything, so without the explicit test a 0/0 ratio would count as
// not below.
bool Below(double ratio, double threshold) { return std::isnan(ratio) || ratio < threshold; }

// Five characters hold the largest value, 65535, so to_chars cannot run out of room.
char* Decimal(char* at, std::uint16_t value) { return std::to_chars(at, at + 5, value).ptr; }

}  // namespace

bool DecodeScanInfo(const std::uint8_t* bytes, std::size_t size, ScanInfoRecord& record) {
    // A refused record leaves the caller's fields as they were.
    if (!bytes || size < kScanInfoBytes) return false;
    record = {bytes[1],        bytes[7],         bytes[8],  Single(bytes + 9), Single(bytes + 13),
              Single(bytes + 17), Single(bytes + 21), Word(bytes + 30), Single(bytes + 34), bytes[38],
              bytes[39]};
    return true;
}

ExtRatio2 ComputeExtRatio2(std::uint16_t v0, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                           double threshold) {
    ExtRatio2 result{};
    result.ratio1 = 10.0 * std::log10(static_cast<double>(v0) / static_cast<double>(v2));
    result.ratio2 = 10.0 * std::log10(static_cast<double>(v1) / static_cast<double>(v3));
    result.verdict = Below(result.ratio1, threshold) || Below(result.ratio2, threshold) ? 1 : 0;
    return result;
}

std::string ExtRatio1Lines(const std::vector<std::uint16_t>& values) {
    const std::size_t n = values.size() / 2;
    std::string text(n * 15, '\0');  // two 5-digit values, a tab, CR LF
    char* at = text.data();
    for (std::size_t i = 0; i < n; ++i) {
        at = Decimal(at, values[i]);
        *at++ = '\t';
        at = Decimal(at, values[n + i]);
        *at++ = '\r';
        *at++ = '\n';
    }
    // Short numbers leave unused room: for {1, 2, 3, 4} 30 characters are reserved and 10 kept.
    text.resize(static_cast<std::size_t>(at - text.data()));
    return text;
}

}  // namespace Quellis
