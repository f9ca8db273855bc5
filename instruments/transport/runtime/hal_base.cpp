/*
 * Turns a notification into activation; no notification handled here deactivates the block.
 */
#include "instruments/transport/runtime/hal_base.h"

#include "instruments/transport/runtime/argument.h"

void HalBase::Update(Subject*, Argument* argument) {
    // A cast across to the second base: a null argument, or one without flags, gives null.
    const auto* flags = dynamic_cast<const HalStateFlags*>(argument);
    if (flags != nullptr && !flags->stateFlag1 && !flags->stateFlag2) Activate();
}

int HalBase::Activate() {
    active_ = true;
    return 0;
}

int HalBase::Deactivate() {
    active_ = false;
    return 0;
}
