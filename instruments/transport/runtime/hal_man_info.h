#pragma once
// A board's manufacturing information, read, checked, formatted and written
// through a byte driver.
//
// Image: u32 used length, u32 CRC-32 of the used record bytes (both
// little-endian), then the records: one byte with the data length in bits 7
// to 2, the field number, the data (numbers little-endian). The image is
// valid when the records fit in it and the CRC matches; the first record of
// a number counts. Every status is 0 for success and 1 for failure.
#include <concepts>
#include <cstdint>
#include <memory>

#include "instruments/transport/runtime/base_io_drv.h"
#include "instruments/transport/runtime/field_types.h"
#include "instruments/transport/runtime/hal_base.h"
#include "instruments/transport/runtime/hal_man_info_field_id.h"

template <class T>
concept ManInfoNumber =
    std::same_as<T, std::uint8_t> || std::same_as<T, std::uint16_t> || std::same_as<T, std::int32_t>;
template <class T>
concept ManInfoObject = std::same_as<T, SnType> || std::same_as<T, MacType> || std::same_as<T, DDRSnType>;

class HalManInfo : public HalBase {
public:
    static constexpr DWORD kHeaderSize = 8;
    static constexpr BYTE kMaxDataLength = 63;

    HalManInfo(const HalInstanceId& id, const char* name, BaseIODrv<unsigned char>* driver, DWORD image_size)
        : HalBase(id, name), driver_(driver), size_(image_size) {}

    // Reads the image once; formats it when it is invalid.
    virtual int Initialize();
    virtual int IsInvalid() { return Validate(); }
    // The default records of fields 0 to 8, in number order.
    virtual int Format();
    virtual int ReadImage();
    // Image bytes [offset, offset + count) to the device, then the header.
    virtual int WriteBytes(DWORD offset, const BYTE* bytes, DWORD count);
    virtual int WriteImage();
    // The record of `field`, in the image; null when there is none.
    virtual BYTE* FindRecord(BYTE field);
    virtual int Validate();
    // Adds a record to the image only (no CRC); null when it does not fit.
    virtual BYTE* AppendRecord(BYTE field, BYTE length, const BYTE* bytes);
    // Changes a record of the same length or adds one, and writes it through.
    virtual int WriteRecord(BYTE field, BYTE length, const BYTE* bytes);
    // Copies the data of a record of exactly `length` bytes.
    virtual int ReadRecord(BYTE field, BYTE length, BYTE* destination);

    template <ManInfoObject T>
    int WriteField(const HalManInfoFieldId<T>& field, const T& value) {
        return WriteRecord(field.GetFieldId(), field.GetLength(), value.GetBytes());
    }
    template <ManInfoNumber T>
    int WriteField(const HalManInfoFieldId<T>& field, const T* value);

    // On failure the caller's value is left as it was.
    template <ManInfoNumber T>
    int ReadField(const HalManInfoFieldId<T>& field, T* value);
    template <ManInfoObject T>
    int ReadFieldObject(const HalManInfoFieldId<T>& field, T& value) {
        if (field.GetLength() != value.GetSize()) return 1;
        return ReadRecord(field.GetFieldId(), field.GetLength(), value.GetBytes());
    }

private:
    bool HasHeader() const { return image_ != nullptr && size_ >= kHeaderSize; }
    DWORD UsedLength() const;
    void SetHeader(DWORD used, DWORD crc);
    DWORD RecordsCrc() const;

    BaseIODrv<unsigned char>* driver_;
    DWORD size_;
    std::unique_ptr<BYTE[]> image_;
};

template <ManInfoNumber T>
int HalManInfo::WriteField(const HalManInfoFieldId<T>& field, const T* value) {
    if (value == nullptr || field.GetLength() != sizeof(T)) return 1;
    BYTE bytes[sizeof(T)];
    const auto bits = static_cast<std::make_unsigned_t<T>>(*value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<BYTE>(bits >> (8 * i));
    return WriteRecord(field.GetFieldId(), field.GetLength(), bytes);
}

template <ManInfoNumber T>
int HalManInfo::ReadField(const HalManInfoFieldId<T>& field, T* value) {
    if (value == nullptr || field.GetLength() != sizeof(T)) return 1;
    BYTE bytes[sizeof(T)];
    if (ReadRecord(field.GetFieldId(), field.GetLength(), bytes) != 0) return 1;
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits = static_cast<decltype(bits)>(bits | (decltype(bits){bytes[i]} << (8 * i)));
    *value = static_cast<T>(bits);
    return 0;
}
