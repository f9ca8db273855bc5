#pragma once
// The fields of the transport component's scan and identity records, read
// byte by byte (little-endian numbers, single-byte serial characters).
#include <cstddef>

#include "outside/dorvik/dorvik.h"
#include "platform/com/ccombstr.h"
#include "platform/win/wintypes.h"

inline constexpr ULONG kSerialLength = 10;
inline constexpr ULONG kOptionByteCount = 113;

struct ScanFields {
    ULONG id;
    ULONG version;
    const char* serial;  // kSerialLength characters, not always terminated
};

struct IdentityFields {
    ULONG id;
    ULONG version;
    const char* serial;
    const BYTE* options;  // kOptionByteCount bytes
};

ScanFields ReadScanRecord(const Dorvik::ScanRecord& record);
IdentityFields ReadIdentityRecord(const Dorvik::IdentityRecord& record);

// The characters before the first NUL, at most kSerialLength.
ULONG SerialLength(const char* serial);
// All kSerialLength characters from the ANSI code page, zero bytes included.
CComBSTR SerialOfTen(const char* serial);
