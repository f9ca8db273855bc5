// libFuzzer program: the scan data the scan manager reads itself. The first
// byte picks the reader: the scan information record over up to 100 bytes,
// the copy of an array's values over any bounds, dimensions and element
// width, or the second extinction-ratio scan's ratios over any samples.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "instruments/pmd/SafeArrayToVector.h"
#include "instruments/pmd/scan_data.h"

namespace {

std::uint16_t Word(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

void Record(const std::uint8_t* data, std::size_t size) {
    Quellis::ScanInfoRecord record{};
    const bool read = Quellis::DecodeScanInfo(data, size > 100 ? 100 : size, record);
    if (read != (size >= Quellis::kScanInfoBytes)) std::abort();
    if (read && (record.heNeFrequency > 255 || record.vcselDenominator > 255)) std::abort();
}

// Bytes 0-1 lower bound, 2 count, 3 dimensions, 4 element width.
void Array(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return;
    const LONG lower = static_cast<std::int16_t>(Word(data));
    const ULONG count = data[2];
    const UINT dims = 1 + data[3] % 3;
    static const VARTYPE kTypes[] = {VT_UI1, VT_UI2, VT_I4, VT_R8};
    const VARTYPE type = kTypes[data[4] % 4];
    SAFEARRAYBOUND bounds[3] = {{count, lower}, {2, 0}, {1, -1}};
    SAFEARRAY* array = SafeArrayCreate(type, dims, bounds);
    if (!array) return;
    std::vector<std::uint16_t> words{1};
    std::vector<std::uint8_t> bytes;
    const HRESULT copied16 = Quellis::SafeArrayToVector(array, words);
    const HRESULT copied8 = Quellis::SafeArrayToVector(array, bytes);
    if (SUCCEEDED(copied16) != (type == VT_UI2) || SUCCEEDED(copied8) != (type == VT_UI1)) std::abort();
    if (SUCCEEDED(copied16) && words.size() != 1 + count) std::abort();
    if (SUCCEEDED(copied8) && bytes.size() != count) std::abort();
    if (FAILED(SafeArrayDestroy(array))) std::abort();  // the data lock was left
}

void Ratios(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return;
    double threshold;
    std::memcpy(&threshold, data + 8, sizeof threshold);
    const Quellis::ExtRatio2 result =
        Quellis::ComputeExtRatio2(Word(data), Word(data + 2), Word(data + 4), Word(data + 6), threshold);
    const bool below = std::isnan(result.ratio1) || result.ratio1 < threshold || std::isnan(result.ratio2) ||
                       result.ratio2 < threshold;
    if (result.verdict != (below ? 1 : 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    switch (data[0] % 3) {
        case 0: Record(data + 1, size - 1); break;
        case 1: Array(data + 1, size - 1); break;
        default: Ratios(data + 1, size - 1); break;
    }
    return 0;
}
