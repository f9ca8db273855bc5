#pragma once
// The engineering calibration files: the values as little-endian 4-byte
// floats in the file itself, and as "%g" lines ending CR LF in the file of
// the same name with ".txt" added. Names are Windows paths into the
// machine root.
#include <string>
#include <vector>

#include "platform/com/hresult.h"

namespace Quellis {

// The largest calibration file read.
inline constexpr std::size_t kCalibrationFileMaxBytes = 16u << 20;
inline constexpr HRESULT kCalibrationFileTooLarge = HRESULT_FROM_WIN32(223);  // ERROR_FILE_TOO_LARGE

// Writes both files; the first failure (a name that maps nowhere, a file
// that cannot be written) is the answer.
HRESULT WriteCalibrationFiles(const std::string& name, const float* values, std::size_t count);
// Reads every whole 4-byte value of the file; a trailing part is ignored.
HRESULT ReadCalibrationFile(const std::string& name, std::vector<float>& values);

// The text form of the values.
std::string CalibrationText(const float* values, std::size_t count);

}  // namespace Quellis
