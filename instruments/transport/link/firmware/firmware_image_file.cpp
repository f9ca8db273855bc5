/*
 * Turns the bytes of an image file into the list of sections that the update lays out in flash.
 * The constructor reads the file into memory once; ReadSections then walks the section header
 * table in those bytes and copies out each kept section, fetching headers, names and data through
 * ReadAt's bounds check. FindSection and GetImageExtent work on such a list: the first gives the
 * bytes of the application information header, the second the address span of the image.
 */
#include "instruments/transport/link/firmware/firmware_image_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "instruments/transport/link/firmware/big_endian.h"
#include "platform/win/file_io.h"

using firmware::Get16;
using firmware::Get32;

namespace {

constexpr std::size_t kElfHeaderSize = 52;
constexpr std::size_t kSectionHeaderSize = 40;

struct SectionHeader {
    std::uint32_t name, type, flags, address, offset, size;
};

SectionHeader Decode(const std::vector<std::uint8_t>& bytes) {
    const std::uint8_t* at = bytes.data();
    return {Get32(at), Get32(at + 4), Get32(at + 8), Get32(at + 12), Get32(at + 16), Get32(at + 20)};
}

}  // namespace

const std::vector<std::uint8_t>* FindSection(const ImageSections& sections) {
    for (const ImageSection& section : sections)
        if (section.name == "appinfo") return &section.data;
    return nullptr;
}

// Gives the span from the lowest address to the highest end, gaps included: sections at 0x1000
// with 0x200 bytes and at 0x1800 with 0x100 bytes give lowest 0x1000 and size 0x900. No sections
// give true with 0xFFFFFFFF and 0; a span that does not fit 32 bits gives false with the same two
// values.
bool GetImageExtent(const ImageSections& sections, std::uint32_t& lowest, std::uint32_t& size) {
    lowest = 0xFFFFFFFF;
    size = 0;
    if (sections.empty()) return true;
    std::uint64_t low = UINT64_MAX, high = 0;
    for (const ImageSection& section : sections) {
        low = std::min<std::uint64_t>(low, section.address);
        high = std::max<std::uint64_t>(high, std::uint64_t{section.address} + section.size);
    }
    if (high - low > 0xFFFFFFFFu) return false;
    lowest = static_cast<std::uint32_t>(low);
    size = static_cast<std::uint32_t>(high - low);
    return true;
}

// A link, a FIFO or a device where an image belongs is no image: it is
// refused without being read, and a FIFO without a writer cannot hold the update.
FirmwareImageFile::FirmwareImageFile(const std::string& path) {
    quor::win::io::RegularFile file(path, quor::win::io::Links::refuse);
    open_error_ = file.error();
    open_ = open_error_ == 0;
    if (!open_) return;
    too_large_ = file.size() > kMaxFileSize;
    if (too_large_) return;
    try {
        file_.resize(static_cast<std::size_t>(file.size()));
        // A read that ends short leaves only the bytes that came.
        file_.resize(file.read(file_.data(), file_.size()));
    } catch (const std::bad_alloc&) {
        file_ = {};
        too_large_ = true;
    }
}

bool FirmwareImageFile::ReadAt(std::uint64_t offset, std::uint64_t size, std::vector<std::uint8_t>& bytes) {
    // Subtracting from the file size, instead of adding offset and size, keeps the test from
    // wrapping for any 64-bit input.
    if (offset > file_.size() || size > file_.size() - offset) return false;
    bytes.assign(file_.begin() + static_cast<std::ptrdiff_t>(offset),
                 file_.begin() + static_cast<std::ptrdiff_t>(offset + size));
    return true;
}

int FirmwareImageFile::ReadSections(bool all_sections) {
    sections_.clear();
    // A file that fails half way keeps no sections.
    const int result = ReadSectionList(all_sections);
    if (result != 0) sections_.clear();
    return result;
}

int FirmwareImageFile::ReadSectionList(bool all_sections) {
    std::vector<std::uint8_t> header;
    if (!open_ || too_large_ || !ReadAt(0, kElfHeaderSize, header) || std::memcmp(header.data() + 1, "ELF", 3) != 0) return 1;
    // Offsets 32, 46, 48 and 50 are the ELF32 header's section table offset, entry size, entry
    // count and index of the name section.
    const std::uint64_t table = Get32(header.data() + 32);
    const std::uint64_t entry_size = Get16(header.data() + 46);
    const std::uint32_t count = Get16(header.data() + 48);
    const std::uint64_t names_index = Get16(header.data() + 50);

    std::vector<std::uint8_t> bytes, names;
    std::uint64_t kept = 0;
    if (!ReadAt(table + entry_size * names_index, kSectionHeaderSize, bytes)) return 1;
    const SectionHeader names_header = Decode(bytes);
    if (!ReadAt(names_header.offset, names_header.size, names)) return 1;

    for (std::uint32_t index = 0; index < count; ++index) {
        if (!ReadAt(table + entry_size * index, kSectionHeaderSize, bytes)) return 1;
        const SectionHeader section = Decode(bytes);
        const bool loaded = (section.type == 1 || section.type == 12) && section.flags != 0;
        if (section.size == 0 || !(loaded || all_sections)) continue;
        kept += section.size;
        // Each kept section copies its bytes, so headers that all point at the same data could
        // multiply the file in memory: in a file of 1000 bytes, two kept sections of 600 are
        // refused at 1200.
        if (section.name >= names.size() || kept > file_.size()) return 1;
        const auto name_begin = names.begin() + section.name;
        const auto name_end = std::find(name_begin, names.end(), 0);
        // A name has to end with a zero inside the name table.
        if (name_end == names.end()) return 1;
        ImageSection kept;
        kept.sequence = static_cast<std::uint32_t>(sections_.size() + 1);
        kept.size = section.size;
        kept.address = section.address;
        kept.fileOffset = section.offset;
        kept.name.assign(name_begin, name_end);
        if (!ReadAt(section.offset, section.size, kept.data)) return 1;
        sections_.push_back(std::move(kept));
    }
    return 0;
}
