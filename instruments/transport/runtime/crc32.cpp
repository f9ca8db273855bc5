#include "instruments/transport/runtime/crc32.h"

#include "platform/xml/crc32.h"

// zlib's table is made once for the process, so any thread may call these.
DWORD Crc32Init() { return 0xFFFFFFFFu; }

DWORD Crc32Update(DWORD crc, const void* bytes, DWORD length) {
    if (bytes == nullptr || length == 0) return crc;
    return ~quor::xml::crc32(~crc, bytes, length);
}

DWORD Crc32Final(DWORD crc) { return ~crc; }
