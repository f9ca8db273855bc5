#pragma once
// What the host's subject tells of the power-up restoration.
#include <cstdint>

#include "instruments/transport/runtime/argument.h"
#include "instruments/transport/object_model/pirrow_interfaces.h"

using quor::transport::EPowerUpOperationState;
using enum quor::transport::EPowerUpOperationState;

class PowerUpProgressNotification : public Argument {
public:
    explicit PowerUpProgressNotification(EPowerUpOperationState s) : state(s) {}
    EPowerUpOperationState state;
};
