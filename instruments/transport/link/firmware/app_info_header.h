#pragma once
// A working view of one application-information header of a firmware image
// or of the flash's table: a 324-byte copy (header and extension) in host
// order once converted, and the result of its check.
#include <array>
#include <cstddef>
#include <cstdint>

enum AppInfoCheckResult : std::uint8_t {
    AppInfoNoError,
    AppInfoInvalidMagic1,
    AppInfoInvalidMagic2,
    AppInfoInvalidLength,
    AppInfoInvalidCrc,
    AppInfoInvalidAppType,
};

// "No error", "Invalid Magic 1" ...
const char* AppInfoCheckText(AppInfoCheckResult result);
// "Boot", "Application 1" ... for types 0 to 9; "Unknown" otherwise.
const char* AppTypeName(std::uint32_t type);

class AppInfoHeader {
public:
    static constexpr std::size_t kHeaderSize = 256;
    static constexpr std::size_t kExtensionSize = 68;
    static constexpr std::size_t kCrcCovered = 240;
    static constexpr std::uint32_t kAppTypes = 10;

    // A view of the entry at `entry`, of which `available` bytes may be
    // read; an entry that does not fit checks as "Invalid length".
    AppInfoHeader(const std::uint8_t* entry, std::size_t available, bool convert);

    bool Check();
    AppInfoCheckResult CheckResult() const { return result_; }

    std::uint32_t AppType() const { return Word(12); }
    std::uint32_t RelocationAddress() const;
    std::uint32_t SectionTableOffset() const { return Word(28); }
    std::uint32_t ImageCrc() const { return Word(32); }
    std::uint32_t HeaderCrc() const { return Word(252); }
    // Part 1 is the first shown.
    std::uint16_t VersionPart(int part) const;
    std::uint8_t Flags() const { return copy_[248]; }
    std::size_t EntrySize() const { return Flags() & 0x02 ? kHeaderSize + kExtensionSize : kHeaderSize; }
    const std::uint8_t* Entry() const { return entry_; }
    bool SameVersion(const AppInfoHeader& other) const;

private:
    std::uint32_t Word(std::size_t offset) const;

    const std::uint8_t* entry_;
    bool fits_;
    bool converted_;
    std::array<std::uint8_t, kHeaderSize + kExtensionSize> copy_{};
    AppInfoCheckResult result_ = AppInfoNoError;
};
