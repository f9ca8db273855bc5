/*
 * Keeps a copy of the device's bytes in memory and does all record work on that copy. `Initialize`
 * must come first, since it allocates the image that the other methods need. Lookups check the
 * image and walk its records without touching the driver. A record write changes the image, renews
 * the header, then sends the changed bytes and the header to the device. `Format` builds its
 * defaults through that same path.
 */
#include "instruments/transport/runtime/hal_man_info.h"

#include <algorithm>
#include <tuple>

#include "instruments/transport/runtime/crc32.h"
#include "instruments/transport/runtime/hal_man_info_fields.h"

namespace {

DWORD read_le32(const BYTE* at) {
    return DWORD{at[0]} | (DWORD{at[1]} << 8) | (DWORD{at[2]} << 16) | (DWORD{at[3]} << 24);
}

void write_le32(BYTE* at, DWORD value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// The low two bits are dropped: 0x18 means 6 data bytes.
BYTE data_length(const BYTE* record) { return static_cast<BYTE>(record[0] >> 2); }

}  // namespace

DWORD HalManInfo::UsedLength() const { return read_le32(image_.get()); }

void HalManInfo::SetHeader(DWORD used, DWORD crc) {
    write_le32(image_.get(), used);
    write_le32(image_.get() + 4, crc);
}

// Only called on an image whose used length fits.
DWORD HalManInfo::RecordsCrc() const {
    return Crc32Final(Crc32Update(Crc32Init(), image_.get() + kHeaderSize, UsedLength()));
}

int HalManInfo::Initialize() {
    if (image_ != nullptr) return 0;
    image_ = std::make_unique<BYTE[]>(size_);
    if (const int status = ReadImage(); status != 0) return status;
    return IsInvalid() != 0 ? Format() : 0;
}

int HalManInfo::ReadImage() {
    if (image_ == nullptr) return 1;
    std::fill_n(image_.get(), size_, BYTE{0});
    if (driver_ == nullptr) return 1;
    for (DWORD i = 0; i < size_; ++i) image_[i] = driver_->Read(i);
    return 0;
}

int HalManInfo::Validate() {
    if (!HasHeader()) return 1;
    // Must come before the CRC, which would otherwise read past the image on a corrupt length. The
    // header check above keeps the subtraction from wrapping.
    if (UsedLength() > size_ - kHeaderSize) return 1;
    return read_le32(image_.get() + 4) == RecordsCrc() ? 0 : 1;
}

// Each lookup validates the whole image again, so null means either an invalid image or no such
// record. The pointer leads to the record's length byte; the data starts 2 bytes later.
BYTE* HalManInfo::FindRecord(BYTE field) {
    if (Validate() != 0) return nullptr;
    const std::uint64_t end = std::uint64_t{kHeaderSize} + UsedLength();
    std::uint64_t at = kHeaderSize;
    // A record counts only when its header and its data lie inside the used length.
    while (at + 2 <= end) {
        BYTE* record = image_.get() + at;
        // A record at 8 with 6 data bytes puts the next one at 16.
        const std::uint64_t next = at + 2 + data_length(record);
        if (next > end) break;
        if (record[1] == field) return record;
        at = next;
    }
    return nullptr;
}

BYTE* HalManInfo::AppendRecord(BYTE field, BYTE length, const BYTE* bytes) {
    if (!HasHeader() || length > kMaxDataLength || (length != 0 && bytes == nullptr)) return nullptr;
    const DWORD used = UsedLength();
    // The sum is made in 64 bits, so a huge used length is refused instead of wrapping to a small
    // one.
    if (std::uint64_t{kHeaderSize} + used + 2 + length > size_) return nullptr;
    BYTE* record = image_.get() + kHeaderSize + used;
    record[0] = static_cast<BYTE>(length << 2);
    record[1] = field;
    std::copy_n(bytes, length, record + 2);
    // From here until the CRC is renewed the image does not match its header, so a caller must
    // call `SetHeader` before the next lookup.
    write_le32(image_.get(), used + 2 + length);
    return record;
}

int HalManInfo::WriteRecord(BYTE field, BYTE length, const BYTE* bytes) {
    if (!HasHeader() || length > kMaxDataLength || (length != 0 && bytes == nullptr)) return 1;
    BYTE* range = nullptr;
    DWORD count = 0;
    if (BYTE* record = FindRecord(field)) {
        if (data_length(record) != length) return 1;
        // An existing record keeps its two head bytes, so only the data is sent. For a 2-byte
        // field that is 2 bytes, against 4 when the record is new.
        range = record + 2;
        count = length;
        std::copy_n(bytes, length, range);
    } else {
        range = AppendRecord(field, length, bytes);
        if (range == nullptr) return 1;
        count = 2u + length;
    }
    // Must precede `WriteBytes`, which takes the header from the image. The used length already
    // includes an appended record.
    SetHeader(UsedLength(), RecordsCrc());
    return WriteBytes(static_cast<DWORD>(range - image_.get()), range, count);
}

int HalManInfo::ReadRecord(BYTE field, BYTE length, BYTE* destination) {
    if (image_ == nullptr || destination == nullptr) return 1;
    const BYTE* record = FindRecord(field);
    if (record == nullptr || data_length(record) != length) return 1;
    std::copy_n(record + 2, length, destination);
    return 0;
}

int HalManInfo::WriteBytes(DWORD offset, const BYTE* bytes, DWORD count) {
    if (driver_ == nullptr || bytes == nullptr || !HasHeader()) return 1;
    if (std::uint64_t{offset} + count > size_) return 1;
    for (DWORD i = 0; i < count; ++i) driver_->Write(offset + i, bytes[i]);
    // The header goes last. Until then the device's old header does not cover an appended record.
    for (DWORD i = 0; i < kHeaderSize; ++i) driver_->Write(i, image_[i]);
    return 0;
}

int HalManInfo::WriteImage() {
    if (driver_ == nullptr || image_ == nullptr) return 1;
    for (DWORD i = 0; i < size_; ++i) driver_->Write(i, image_[i]);
    return 0;
}

namespace {

template <class T>
int write_default(HalManInfo& info, const HalManInfoFieldId<T>& field) {
    T value{};
    field.GetDefaultValue(value);
    // Objects are passed by reference and numbers by pointer, to match the two `WriteField`
    // overloads.
    if constexpr (kIsFieldObject<T>) {
        return info.WriteField(field, value);
    } else {
        return info.WriteField(field, &value);
    }
}

}  // namespace

int HalManInfo::Format() {
    if (!HasHeader()) return 1;
    // All zeros form a valid empty image, because the used length is 0 and the CRC-32 of no bytes
    // is 0. The first record therefore lands right after the header.
    std::fill_n(image_.get(), size_, BYTE{0});
    using namespace ManInfoField;
    const auto fields = std::tie(BoardPartNumber(), BoardSerialNumber(), BareBoardRevision(), AssemblyRevision(),
                                 InitialBareBoardRevision(), InitialAssemblyRevision(), AdditionalRevisionCode(),
                                 CalibrationTime(), MacAddress());
    int status = 1;
    // The comma fold runs from left to right, which puts the records in number order. They take 25
    // data bytes and 18 head bytes, so the image needs at least 51 bytes with its header.
    std::apply([&](const auto&... field) { ((status = write_default(*this, field)), ...); }, fields);
    return status;
}
