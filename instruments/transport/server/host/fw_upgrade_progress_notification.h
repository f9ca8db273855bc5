#pragma once
// What the host's subject tells of the firmware check.
#include <cstdint>

#include "instruments/transport/framework/argument.h"
#include "instruments/transport/server/host/firmware_update.h"

class FwUpgradeProgressNotification : public Argument {
public:
    EOperationState state = OperationNoUpdate;
    std::int32_t progress = 0;
};
