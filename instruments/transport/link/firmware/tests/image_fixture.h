#pragma once
// Firmware images for the tests: application-information headers with their
// CRC, and 32-bit big-endian ELF files of named sections.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instruments/transport/framework/crc32.h"

namespace image_testing {

using Bytes = std::vector<std::uint8_t>;

inline void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
inline void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}
inline void Append32(Bytes& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    Put32(bytes, bytes.size() - 4, value);
}

struct HeaderFields {
    std::uint32_t type = 1;
    std::uint32_t relocation = 0;
    std::uint8_t flags = 0;
    std::uint16_t version[4] = {1, 2, 3, 4};  // parts 1 to 4
    std::uint32_t table_offset = 0;
    std::uint32_t image_crc = 0;
};

// The header CRC over bytes 0 to 239 as they stand.
inline void Seal(Bytes& entry) {
    Put32(entry, 252, Crc32Final(Crc32Update(Crc32Init(), entry.data(), 240)));
}

inline Bytes MakeHeader(const HeaderFields& fields) {
    Bytes entry(fields.flags & 0x02 ? 324 : 256, 0);
    Put32(entry, 0, 0xF0A1F0A1);
    Put32(entry, 4, 0xF0A1F051);
    Put32(entry, 8, 240);
    Put32(entry, 12, fields.type);
    Put32(entry, 16, fields.relocation);
    Put32(entry, 28, fields.table_offset);
    Put32(entry, 32, fields.image_crc);
    Put16(entry, 38, fields.version[0]);
    Put16(entry, 42, fields.version[1]);
    Put16(entry, 36, fields.version[2]);
    Put16(entry, 40, fields.version[3]);
    entry[248] = fields.flags;
    Seal(entry);
    return entry;
}

struct Section {
    std::string name;
    std::uint32_t type = 1;
    std::uint32_t flags = 6;
    std::uint32_t address = 0;
    Bytes data;
};

// Header, section data, the name table, then the section headers (a null
// section first, the name table last).
inline Bytes MakeElf(const std::vector<Section>& sections) {
    Bytes file(52, 0);
    file[0] = 0x7F;
    file[1] = 'E';
    file[2] = 'L';
    file[3] = 'F';
    std::vector<std::uint32_t> offsets;
    for (const Section& section : sections) {
        offsets.push_back(static_cast<std::uint32_t>(file.size()));
        file.insert(file.end(), section.data.begin(), section.data.end());
    }
    Bytes names(1, 0);
    std::vector<std::uint32_t> name_offsets;
    for (const Section& section : sections) {
        name_offsets.push_back(static_cast<std::uint32_t>(names.size()));
        names.insert(names.end(), section.name.begin(), section.name.end());
        names.push_back(0);
    }
    const std::uint32_t names_name = static_cast<std::uint32_t>(names.size());
    const std::string shstrtab = ".shstrtab";
    names.insert(names.end(), shstrtab.begin(), shstrtab.end());
    names.push_back(0);
    const std::uint32_t names_offset = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), names.begin(), names.end());
    const std::uint32_t table = static_cast<std::uint32_t>(file.size());
    const auto header = [&file](std::uint32_t name, std::uint32_t type, std::uint32_t flags, std::uint32_t address,
                                std::uint32_t offset, std::uint32_t size) {
        for (const std::uint32_t word : {name, type, flags, address, offset, size, 0u, 0u, 0u, 0u}) Append32(file, word);
    };
    header(0, 0, 0, 0, 0, 0);
    for (std::size_t i = 0; i < sections.size(); ++i)
        header(name_offsets[i], sections[i].type, sections[i].flags, sections[i].address, offsets[i],
               static_cast<std::uint32_t>(sections[i].data.size()));
    header(names_name, 3, 0, 0, names_offset, static_cast<std::uint32_t>(names.size()));
    Put32(file, 32, table);
    Put16(file, 46, 40);
    Put16(file, 48, static_cast<std::uint16_t>(sections.size() + 2));
    Put16(file, 50, static_cast<std::uint16_t>(sections.size() + 1));
    return file;
}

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
