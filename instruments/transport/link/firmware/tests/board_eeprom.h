/*
 * Builds board records through the product's own HalManInfo code, so the field layout is not
 * repeated here. BoardEeprom has it write into a MemoryDriver, copies those bytes into a 128-byte
 * record and returns the record as hex text. SetProductSetting writes the registry values that the
 * engine's settings are tested with.
 */
#pragma once
// EEPROM records of the module's boards, as the transport stand-in holds
// them, and the product's firmware settings.
#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "instruments/transport/runtime/base_io_drv.h"
#include "instruments/transport/runtime/hal_instance_id.h"
#include "instruments/transport/runtime/hal_man_info.h"
#include "instruments/transport/link/firmware/firmware_update_zq90.h"
#include "platform/com/bstr.h"
#include "platform/win/reg_key.h"

#include <gtest/gtest.h>

namespace firmware_testing {

// Plain memory behind the driver interface; a read past the 104 bytes gives 0 and a write there is
// dropped.
class MemoryDriver : public BaseIODrv<unsigned char> {
public:
    MemoryDriver() : BaseIODrv(0) {}
    unsigned char Read(DWORD offset) override { return offset < bytes.size() ? bytes[offset] : 0; }
    void Write(DWORD offset, unsigned char value) override {
        if (offset < bytes.size()) bytes[offset] = value;
    }
    std::array<unsigned char, 104> bytes{};
};

// An EEPROM record whose manufacturing information names the board; `more`
// writes further fields, and record bytes 4-5 hold the platform number.
inline std::string BoardEeprom(std::uint16_t part, std::uint8_t bare, std::uint8_t assembly,
                               const std::function<void(HalManInfo&)>& more = {}, std::uint16_t platform = 0) {
    MemoryDriver driver;
    HalManInfo info(ManInfoInstanceId(), "Test", &driver, 104);
    info.Initialize();
    info.WriteField(HalManInfoFieldId<std::uint16_t>(0, 2, "Board part number", 0), &part);
    info.WriteField(HalManInfoFieldId<std::uint8_t>(2, 1, "Bare board revision", 0), &bare);
    info.WriteField(HalManInfoFieldId<std::uint8_t>(3, 1, "Assembly revision", 0), &assembly);
    if (more) more(info);
    // Bytes that nothing below sets stay 0. The 104 manufacturing bytes take positions 11 to 114,
    // clear of the platform number, which is stored high byte first.
    std::array<unsigned char, 128> record{};
    record[4] = static_cast<unsigned char>(platform >> 8);
    record[5] = static_cast<unsigned char>(platform);
    std::copy(driver.bytes.begin(), driver.bytes.end(), record.begin() + 11);
    std::string hex;
    // Two digits a byte give a text of 256 characters.
    for (const unsigned char byte : record) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        hex += digits;
    }
    return hex;
}

// A value of the product's firmware settings.
inline void SetProductSetting(const char* name, const char* value) {
    CRegKey key;
    const std::string path = std::string(FirmwareUpdateZq90::kProductsKey) + FirmwareUpdateZq90::kProductKey;
    // ASSERT_EQ leaves this function alone, so after a failure the calling test goes on.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, quor::com::to_utf16(path).c_str()), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(quor::com::to_utf16(name).c_str(), quor::com::to_utf16(value).c_str()),
              ERROR_SUCCESS);
}

}  // namespace firmware_testing
