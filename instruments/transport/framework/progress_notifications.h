#pragma once
// What the module application tells its observers while it updates the
// module's firmware and while it restores the test state after a power loss.
#include <cstdint>

#include "instruments/transport/framework/argument.h"

// The state is an EOperationState value, the progress a percentage.
class FwUpgradeProgressNotification : public Argument {
public:
    FwUpgradeProgressNotification(std::int32_t state, std::uint32_t progress) : state(state), progress(progress) {}
    std::int32_t state;
    std::uint32_t progress;
};

// The state is an EPowerUpOperationState value.
class PowerUpProgressNotification : public Argument {
public:
    explicit PowerUpProgressNotification(std::int32_t state) : state(state) {}
    std::int32_t state;
};
