#pragma once
// The state and percentage of a firmware update, as its subject tells them.
#include <cstdint>

#include "instruments/transport/runtime/argument.h"
#include "instruments/transport/object_model/pirrow_interfaces.h"

using quor::transport::EOperationState;
using enum quor::transport::EOperationState;

class FwUpgradeProgressNotification : public Argument {
public:
    FwUpgradeProgressNotification() = default;
    FwUpgradeProgressNotification(EOperationState state_, std::int32_t progress_)
        : state(state_), progress(progress_) {}
    EOperationState state = OperationNoUpdate;
    std::int32_t progress = 0;
};
