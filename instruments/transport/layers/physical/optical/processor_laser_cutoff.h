#pragma once
// Whether the module must hold its transmit laser off: the laser may emit
// only while the layer placed on the optical connector runs at a rate the
// module's first transceiver announces. Evaluated at every report of the
// module inventory (observer type 4), whenever the placed child changes
// and at activation; every evaluation stores and sends the cut-off, even
// an unchanged one.
#include <cstdint>
#include <optional>

#include "instruments/transport/application/apf_processor.h"

class DbAppParamBase;
class DbOpConnConfigLaserCutoff;
class SubAppModInvHost;

class ProcessorLaserCutoff final : public ApfProcessor {
public:
    ProcessorLaserCutoff(DbOpConnConfigLaserCutoff& cutoff, SubAppModInvHost& inventory);
    ~ProcessorLaserCutoff() override;
    ProcessorLaserCutoff(const ProcessorLaserCutoff&) = delete;
    ProcessorLaserCutoff& operator=(const ProcessorLaserCutoff&) = delete;

    // Arguments ignored; active or not.
    void Update(Subject* subject, Argument* argument) override;
    // The placement of the child application on the connector, or none.
    void SetChildPlacement(DbAppParamBase* placement) { child_ = placement; }
    DbAppParamBase* GetChildPlacement() const { return child_; }

    // The rate index of a child's Mapping (2 STM-16/OC-48, 1 STM-4/OC-12,
    // 0 STM-1/OC-3), or none for a line the connector does not carry.
    static std::optional<std::uint32_t> RateOf(std::uint8_t mapping);

private:
    bool IsCutOff() const;

    DbOpConnConfigLaserCutoff& cutoff_;
    SubAppModInvHost& inventory_;
    DbAppParamBase* child_ = nullptr;
};
