#pragma once
// The module's firmware update as the application host drives it: one
// autonomous update job and its progress. The module link's socket layer
// carries it; the host is given how to make one.
#include <cstdint>

#include "instruments/transport/framework/com/pirrow_interfaces.h"

// The states of the type library's enumeration.
using quor::transport::EOperationState;
using enum quor::transport::EOperationState;

class FirmwareUpdate {
public:
    virtual ~FirmwareUpdate() = default;

    // False while a job already runs; true when the job started or there is
    // nothing to update (the state is then OperationNoUpdate).
    virtual bool StartAutonomousUpdate() = 0;
    // While in progress, `progress` is the percentage done; otherwise the
    // last one computed.
    virtual EOperationState GetOperationState(std::int32_t& progress) = 0;
};
