#pragma once
// Firmware images for the tests: application-information headers with their
// CRC, and 32-bit big-endian ELF files of named sections.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instruments/transport/runtime/crc32.h"
#include "instruments/transport/link/firmware/image_writer.h"

namespace image_testing {

using firmware_image::Append32;
using firmware_image::Bytes;
using firmware_image::HeaderFields;
using firmware_image::MakeElf;
using firmware_image::MakeHeader;
using firmware_image::Put16;
using firmware_image::Put32;
using firmware_image::Seal;
using firmware_image::Section;

// A fresh folder for as long as it lives.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quor-firmware-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace image_testing
