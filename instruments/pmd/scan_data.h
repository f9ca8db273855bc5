#pragma once
// What the scan manager computes itself from the module's data: the scan
// information record's fields, the two extinction ratios of the second
// extinction-ratio scan with their verdict, and the lines of the first's
// raw data file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Quellis {

// The fields of the module's scan information record.
struct ScanInfoRecord {
    std::uint32_t heNeFrequency;  // byte 1
    std::uint32_t analogScale1;   // byte 7
    std::uint32_t analogScale2;   // byte 8
    double slope1, y01, slope2, y02;  // floats at 9, 13, 17, 21
    std::uint32_t speed;          // 30
    double powerLevel;            // float at 34
    std::uint32_t vcselNumerator;    // byte 38
    std::uint32_t vcselDenominator;  // byte 39
};
inline constexpr std::size_t kScanInfoBytes = 40;

// Little-endian fields at their offsets from the first byte; false for a
// record under 40 bytes (bytes past the 40th are not read).
bool DecodeScanInfo(const std::uint8_t* bytes, std::size_t size, ScanInfoRecord& record);

struct ExtRatio2 {
    double ratio1;  // 10 log10(v0 / v2)
    double ratio2;  // 10 log10(v1 / v3)
    long verdict;   // 1 when either is below the threshold or not a number
};
ExtRatio2 ComputeExtRatio2(std::uint16_t v0, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                           double threshold);

// "v[i]\tv[n+i]\r\n" for i below n = size / 2; an odd last value is left out.
std::string ExtRatio1Lines(const std::vector<std::uint16_t>& values);

}  // namespace Quellis
