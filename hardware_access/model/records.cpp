/*
 * Picks numbers and text out of the packed records by byte offset, whatever the alignment or byte
 * order of the host. The returned pointers lead into the record itself, so the fields are usable
 * only while it lives.
 */
#include "hardware_access/model/records.h"

#include <cstring>

#include "platform/com/codepage.h"

namespace {

ULONG le16(const BYTE* at) { return ULONG{at[0]} | ULONG{at[1]} << 8; }

template <class Record>
const BYTE* bytes_of(const Record& record) {
    return reinterpret_cast<const BYTE*>(&record);
}

}  // namespace

ScanFields ReadScanRecord(const Dorvik::ScanRecord& record) {
    static_assert(sizeof(Dorvik::ScanRecord) == 14);
    const BYTE* b = bytes_of(record);
    return {le16(b), le16(b + 2), reinterpret_cast<const char*>(b + 4)};
}

IdentityFields ReadIdentityRecord(const Dorvik::IdentityRecord& record) {
    static_assert(sizeof(Dorvik::IdentityRecord) == 127);
    const BYTE* b = bytes_of(record);
    // The serial takes bytes 4 to 13 and the options 14 to 126, which adds up to the 127 asserted
    // above.
    return {le16(b), le16(b + 2), reinterpret_cast<const char*>(b + 4), b + 14};
}

ULONG SerialLength(const char* serial) {
    const void* end = std::memchr(serial, 0, kSerialLength);
    return end ? ULONG(static_cast<const char*>(end) - serial) : kSerialLength;
}

CComBSTR SerialOfTen(const char* serial) {
    OLECHAR text[kSerialLength] = {};
    MultiByteToWideChar(CP_ACP, 0, serial, int(kSerialLength), text, int(kSerialLength));
    return CComBSTR(int(kSerialLength), text);
}
