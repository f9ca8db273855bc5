/*
 * Stores a run of floats as a raw binary image with a readable text copy beside it, and loads the
 * binary image back. Both directions map the given name to a host path first and report failure as
 * an HRESULT. Reading uses the binary file alone, so the text copy has no effect on loaded values.
 */
#include "instruments/pmd/calibration_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/win/machine_root.h"

namespace Quellis {
namespace {

constexpr HRESULT kPathNotFound = HRESULT_FROM_WIN32(3);    // ERROR_PATH_NOT_FOUND
constexpr HRESULT kCannotWrite = HRESULT_FROM_WIN32(29);    // ERROR_WRITE_FAULT
constexpr HRESULT kFileNotFound = HRESULT_FROM_WIN32(2);    // ERROR_FILE_NOT_FOUND
constexpr HRESULT kCannotRead = HRESULT_FROM_WIN32(30);     // ERROR_READ_FAULT

HRESULT WriteFile(const std::string& name, const std::string& bytes) {
    const auto path = quor::win::map_path(name);
    if (!path || name.empty()) return kPathNotFound;
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Stream errors stick, so this one test after the close covers a failed open, write or final
    // flush.
    return out ? S_OK : kCannotWrite;
}

// The host is little-endian, as the file.
std::string CalibrationBytes(const float* values, std::size_t count) {
    std::string bytes(count * sizeof(float), '\0');
    if (count) std::memcpy(bytes.data(), values, bytes.size());
    return bytes;
}

}  // namespace

std::string CalibrationText(const float* values, std::size_t count) {
    std::string text;
    char line[32];
    for (std::size_t i = 0; i < count; ++i) {
        // %g keeps six significant digits, so 0.12345678 is written as 0.123457.
        std::snprintf(line, sizeof line, "%g\r\n", static_cast<double>(values[i]));
        text += line;
    }
    return text;
}

// The binary goes first; if the text copy then fails, its error is returned although the new
// binary stays in place.
HRESULT WriteCalibrationFiles(const std::string& name, const float* values, std::size_t count) {
    const HRESULT binary = WriteFile(name, CalibrationBytes(values, count));
    if (FAILED(binary)) return binary;
    return WriteFile(name + ".txt", CalibrationText(values, count));
}

// Clears the output first, so a failed read leaves it empty.
HRESULT ReadCalibrationFile(const std::string& name, std::vector<float>& values) {
    values.clear();
    const auto path = quor::win::map_path(name);
    std::error_code error;
    if (!path || name.empty() || !std::filesystem::is_regular_file(*path, error)) return kFileNotFound;
    const auto size = std::filesystem::file_size(*path, error);
    if (error) return kCannotRead;
    // Checked before the buffer is allocated, which bounds the memory taken.
    if (size > kCalibrationFileMaxBytes) return kCalibrationFileTooLarge;
    std::ifstream in(*path, std::ios::binary);
    std::vector<char> bytes(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in) return kCannotRead;
    // Whole floats only: 10 bytes give 2 values, and an empty file gives none with S_OK.
    values.resize(bytes.size() / sizeof(float));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return S_OK;
}

}  // namespace Quellis
