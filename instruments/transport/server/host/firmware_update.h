#pragma once
// The module's firmware upgrade as the application host drives it: one
// autonomous update job and its progress. The module link's socket layer
// carries it; the host is given how to make one.
#include <cstdint>

enum EOperationState : std::int32_t {
    OperationCompleted = 0,
    OperationInProgress = 1,
    OperationHardwareFailure = 2,
    OperationCommunicationTimeout = 3,
    OperationMissingFileFailure = 4,
    OperationFileCompareFailed = 5,
    OperationAnalyzingRequest = 6,
    OperationNoUpdate = 7,
};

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
