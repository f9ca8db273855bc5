/*
 * Serves bytes from an in-memory copy of one EEPROM record, which Open fetches through a fresh
 * module handle. Read, Write and GetPlatformNumber work on that copy alone, so after Open they
 * cause no module traffic.
 */
#include "instruments/transport/link/dorvik_eeprom_io_drv.h"

#include <cstring>

#include "instruments/transport/runtime/trace.h"
#include "platform/com/com_error.h"

DWORD DorvikEepromIODrv::Open(BYTE card, BYTE unit, BYTE slot, ULONG device, BYTE page) {
    access_ = std::make_unique<DorvikModuleAccess>();
    std::memset(image_, 0, sizeof image_);
    // This stands outside the try block: a COM error while connecting reaches the caller, whereas
    // one while reading the record becomes a result of 0.
    if (!access_->Connect(card, 0, unit, slot)) return 0;
    device_ = device;
    page_ = page;
    try {
        if (access_->ReadEepromRecord(image_, device, page)) return kDataSize;
    } catch (const _com_error& error) {
        // Writing a blank record here would erase what the board holds.
        TraceWarning("DorvikEepromIODrv::Open: record %u.%u unreadable (0x%08x)", device, page,
                     static_cast<unsigned>(error.Error()));
    }
    std::memset(image_, 0, sizeof image_);
    return 0;
}

unsigned char DorvikEepromIODrv::Read(DWORD offset) {
    // Offset 0 is image_[9] and the last offset, 103, is image_[112], the end of the image.
    return offset < kDataSize ? image_[offset + kDataOffset] : 0;
}

void DorvikEepromIODrv::Write(DWORD offset, unsigned char value) {
    if (offset < kDataSize) image_[offset + kDataOffset] = value;
}

std::uint16_t DorvikEepromIODrv::GetPlatformNumber() const {
    return static_cast<std::uint16_t>(image_[2] << 8 | image_[3]);
}
