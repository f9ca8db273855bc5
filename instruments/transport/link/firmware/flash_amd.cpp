/*
 * Builds the table of command words that derived drivers send, repeating each device command for
 * every device that fits in 32 bits.
 */
#include "instruments/transport/link/firmware/flash_amd.h"

namespace {

// The device command of each command word, in FlashAmdCommand order.
constexpr std::uint8_t kDeviceCommands[AmdCommands] = {0xAA, 0x55, 0xA0, 0xF0, 0x90, 0x80,
                                                       0x98, 0x20, 0xA0, 0x00, 0x10, 0x30};

}  // namespace

FlashAmd::FlashAmd(std::uint32_t base_address, std::uint32_t devices, std::uint8_t device_width)
    : Flash(base_address, devices, device_width) {
    // Two 16-bit devices turn 0xAA into 0x00AA00AA; the bound keeps the shift below 32.
    for (std::size_t c = 0; c < commands_.size(); ++c)
        for (std::uint32_t d = 0; d < devices && d * device_width < 32; ++d)
            commands_[c] |= std::uint32_t{kDeviceCommands[c]} << (d * device_width);
}
