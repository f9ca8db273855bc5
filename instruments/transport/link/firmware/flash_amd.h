#pragma once
// The AMD command set of a flash of several devices side by side: each
// command word holds the device command once per device.
#include <array>
#include <cstdint>

#include "instruments/transport/link/firmware/flash.h"

enum FlashAmdCommand : std::uint8_t {
    AmdUnlock1,
    AmdUnlock2,
    AmdProgram,
    AmdReset,
    AmdAutoselect,
    AmdEraseSetup,
    AmdCfiQuery,
    AmdUnlockBypass,
    AmdUnlockBypassProgram,
    AmdUnlockBypassReset,
    AmdChipErase,
    AmdSectorErase,
    AmdCommands,
};

class FlashAmd : public Flash {
public:
    FlashAmd(std::uint32_t base_address, std::uint32_t devices, std::uint8_t device_width);

    std::uint32_t Command(FlashAmdCommand command) const { return commands_[command]; }

private:
    std::array<std::uint32_t, AmdCommands> commands_{};
};
