#pragma once
// The sections of a firmware image file, read as a 32-bit big-endian ELF
// file. Everything read is checked against the end of the file.
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/transport/link/firmware/image_section.h"

class FirmwareImageFile {
public:
    // No module's image comes near this; a larger file is not read at all.
    static constexpr std::uint64_t kMaxFileSize = 256ull << 20;

    FirmwareImageFile() = default;
    // Reads the whole file once; what is checked and written later are these bytes.
    explicit FirmwareImageFile(const std::string& path);
    explicit FirmwareImageFile(std::vector<std::uint8_t> bytes) : open_(true), file_(std::move(bytes)) {}

    bool IsOpen() const { return open_; }
    // Why the file did not open: an errno, EINVAL or ELOOP for what is no
    // regular file (a FIFO, a device, a link).
    int OpenError() const { return open_error_; }
    // Opened but larger than kMaxFileSize, or not held in memory: no bytes.
    bool IsTooLarge() const { return too_large_; }
    const std::vector<std::uint8_t>& FileBytes() const { return file_; }
    // 0 once the sections are read; 1 when the file is not open, not ELF or
    // too short for what its headers name, or whose kept sections together
    // hold more bytes than the file (each has bytes of its own). Sections of type 1 or 12 with
    // flags and bytes are kept; with `all_sections` every one with bytes.
    int ReadSections(bool all_sections);
    const ImageSections& Sections() const { return sections_; }
    std::size_t SectionCount() const { return sections_.size(); }

private:
    int ReadSectionList(bool all_sections);
    bool ReadAt(std::uint64_t offset, std::uint64_t size, std::vector<std::uint8_t>& bytes);

    bool open_ = false;
    int open_error_ = 0;
    bool too_large_ = false;
    std::vector<std::uint8_t> file_;
    ImageSections sections_;
};
