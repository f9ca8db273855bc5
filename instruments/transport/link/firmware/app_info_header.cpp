/*
 * Copies an application-information header from caller memory, turns its fields to host order on
 * request, and checks it. Word and VersionPart consult converted_ to load a field either directly
 * or as big-endian, so both forms yield the same values. Check must run before CheckResult means
 * anything, because result_ starts as no error. The entry is not owned, and Check reads it again,
 * so its bytes must stay valid until then.
 */
#include "instruments/transport/link/firmware/app_info_header.h"

#include <algorithm>
#include <cstring>

#include "instruments/transport/runtime/crc32.h"
#include "instruments/transport/link/firmware/big_endian.h"

namespace {

constexpr std::uint32_t kMagic1 = 0xF0A1F0A1;
constexpr std::uint32_t kMagic2 = 0xF0A1F051;
constexpr std::uint32_t kHeaderLength = 240;

constexpr const char* kCheckTexts[] = {"No error",    "Invalid Magic 1", "Invalid Magic 2",
                                       "Invalid length", "Invalid CRC",  "Invalid apptype"};
constexpr const char* kAppTypeNames[] = {"Boot",          "Application 1", "Application 2", "Application 3",
                                         "FPGA load 1",   "Permanent storage", "Logger",    "FPGA load 2",
                                         "FPGA load 3",   "FPGA load 4"};
// The 32- and 16-bit fields that the conversion turns to host order; the
// extension's two words only when it is there.
constexpr std::size_t kWords[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 252};
// The flags byte at 248 is in neither list, so the extension test gives the same answer before and
// after conversion.
constexpr std::size_t kHalfWords[] = {36, 38, 40, 42, 244, 246};
constexpr std::size_t kExtensionWords[] = {256, 260};
// Where each version part lies, part 1 first.
constexpr std::size_t kVersionOffsets[] = {38, 42, 36, 40};

template <class T>
void StoreHost(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

const char* AppInfoCheckText(AppInfoCheckResult result) {
    return result < std::size(kCheckTexts) ? kCheckTexts[result] : "Unknown";
}

const char* AppTypeName(std::uint32_t type) { return type < std::size(kAppTypeNames) ? kAppTypeNames[type] : "Unknown"; }

AppInfoHeader::AppInfoHeader(const std::uint8_t* entry, std::size_t available, bool convert)
    : entry_(entry), fits_(available >= kHeaderSize), converted_(false) {
    if (!fits_) return;
    std::memcpy(copy_.data(), entry, kHeaderSize);
    // Flag 0x02 marks an entry of 256 + 68 = 324 bytes. If it is set and only 300 bytes are
    // available, the entry does not fit, though its plain header would.
    if (copy_[248] & 0x02) {
        fits_ = available >= kHeaderSize + kExtensionSize;
        if (!fits_) return;
        std::memcpy(copy_.data() + kHeaderSize, entry + kHeaderSize, kExtensionSize);
    }
    if (!convert) return;
    // Read big-endian from the stored entry; the copy keeps host order.
    for (const std::size_t offset : kWords) StoreHost(copy_.data() + offset, firmware::Get32(entry + offset));
    for (const std::size_t offset : kHalfWords) StoreHost(copy_.data() + offset, firmware::Get16(entry + offset));
    if (copy_[248] & 0x02)
        for (const std::size_t offset : kExtensionWords) StoreHost(copy_.data() + offset, firmware::Get32(entry + offset));
    converted_ = true;
}

std::uint32_t AppInfoHeader::Word(std::size_t offset) const {
    if (!converted_) return firmware::Get32(copy_.data() + offset);
    std::uint32_t value;
    std::memcpy(&value, copy_.data() + offset, sizeof value);
    return value;
}

std::uint16_t AppInfoHeader::VersionPart(int part) const {
    if (part < 1 || part > 4) return 0;
    // The parts are not stored in order: part 1 is at byte 38 but part 3 at byte 36, hence the
    // table.
    const std::uint8_t* at = copy_.data() + kVersionOffsets[part - 1];
    if (!converted_) return firmware::Get16(at);
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool AppInfoHeader::SameVersion(const AppInfoHeader& other) const {
    for (int part = 1; part <= 4; ++part)
        if (VersionPart(part) != other.VersionPart(part)) return false;
    return true;
}

std::uint32_t AppInfoHeader::RelocationAddress() const {
    const std::uint32_t address = Word(16);
    // Without flag 0x01 only the low 23 bits count: 0xFF923456 becomes 0x123456.
    return Flags() & 0x01 ? address : address & 0x7FFFFF;
}

// The first failing test decides the result. The fit test must come first, because the CRC step
// reads 240 bytes through entry_.
bool AppInfoHeader::Check() {
    if (!fits_) {
        result_ = AppInfoInvalidLength;
    } else if (Word(0) != kMagic1) {
        result_ = AppInfoInvalidMagic1;
    } else if (Word(4) != kMagic2) {
        result_ = AppInfoInvalidMagic2;
    } else if (Word(8) != kHeaderLength) {
        result_ = AppInfoInvalidLength;
    } else if (Crc32Final(Crc32Update(Crc32Init(), entry_, kCrcCovered)) != HeaderCrc()) {
        // The CRC is taken over the stored entry, not the copy, whose byte order conversion
        // changes. It covers bytes 0 to 239 only, so the flags, the stored CRC itself and the
        // extension lie outside it.
        result_ = AppInfoInvalidCrc;
    } else if (AppType() >= kAppTypes) {
        result_ = AppInfoInvalidAppType;
    } else {
        result_ = AppInfoNoError;
    }
    return result_ == AppInfoNoError;
}
