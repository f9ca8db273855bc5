// libFuzzer program: arbitrary bytes as a firmware image file, a flash table
// sector, an image for its CRC and a firmware list file. Each must be read or
// refused within its bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include "instruments/transport/link/firmware/app_info_table_sector.h"
#include "instruments/transport/link/firmware/firmware_image_file.h"
#include "instruments/transport/link/firmware/firmware_init_parser.h"
#include "instruments/transport/link/firmware/image_crc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/quor-firmware-fuzz-" + std::to_string(::getpid());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FirmwareImageFile file(path);
    if (file.ReadSections(false) == 0)
        for (const ImageSection& section : file.Sections())
            if (section.data.size() != section.size) std::abort();
    AppInfoTableSector table(data, size);
    if (table.Length() > size) std::abort();
    std::uint32_t crc = 0;
    ComputeImageCrc(std::span(data, size), size > 4 ? data[0] : 0, static_cast<std::uint32_t>(size), crc);
    FirmwareInitParser parser;
    if (parser.Parse(path)) parser.SelectFiles(1, {{"DunLark", "1.1"}});
    return 0;
}
