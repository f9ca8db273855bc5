#pragma once
// What the host's subject tells of the power-up restoration.
#include <cstdint>

#include "instruments/transport/framework/argument.h"

enum EPowerUpOperationState : std::int32_t {
    PowerUpOperationCompleted = 0,
    PowerUpOperationValidation = 1,
    PowerUpOperationInProgress = 2,
};

class PowerUpProgressNotification : public Argument {
public:
    explicit PowerUpProgressNotification(EPowerUpOperationState s) : state(s) {}
    EPowerUpOperationState state;
};
