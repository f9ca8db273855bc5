#pragma once
// CRC-32 of IEEE 802.3 in three steps, so that one CRC can span several
// regions: Crc32Init, Crc32Update over each region, Crc32Final. The running
// value is the complement of zlib's.
#include "platform/win/wintypes.h"

DWORD Crc32Init();
DWORD Crc32Update(DWORD crc, const void* bytes, DWORD length);
DWORD Crc32Final(DWORD crc);
