#pragma once
// Byte access to one EEPROM record of a module: data byte n is byte n + 11
// of the record. Writes change the driver's image only; the module is never
// written through it.
#include <memory>

#include "instruments/transport/runtime/base_io_drv.h"
#include "instruments/transport/link/dorvik_module_access.h"

class DorvikEepromIODrv : public BaseIODrv<unsigned char> {
public:
    static constexpr DWORD kDataSize = 104;
    static constexpr DWORD kDataOffset = 9;  // in the image

    DorvikEepromIODrv() : BaseIODrv(0) {}

    // kDataSize once the record was read; 0 without a module at (card, 0,
    // unit, slot) or when the record cannot be read (nothing is written).
    DWORD Open(BYTE card, BYTE unit, BYTE slot, ULONG device, BYTE page);
    // Outside the data, reads give 0 and writes change nothing.
    unsigned char Read(DWORD offset) override;
    void Write(DWORD offset, unsigned char value) override;
    // Image bytes 2 and 3, big-endian.
    std::uint16_t GetPlatformNumber() const;

private:
    std::unique_ptr<DorvikModuleAccess> access_;
    ULONG device_ = 0;
    BYTE page_ = 0;
    BYTE image_[DorvikModuleAccess::kRecordImageSize] = {};
};
