#pragma once
// The controller of one timeslot's regenerator section overhead: B1 is
// the section's own in timeslot 1, A1 and A2 only there; J0 of timeslot 1
// belongs to the trace while it is on. At mount J0/Z0 carries the
// timeslot's identifier.
#include "instruments/transport/database/state/sctrl_app_injection.h"

class DbRsInjection;
class DbRsOhInjection;

class SCtrlRsOhInjection : public SCtrlAppInjection {
public:
    // Watches the injection (type 2) for its trace switch.
    SCtrlRsOhInjection(DbRsOhInjection& overhead, DbRsInjection& injection, DbAppParamBase& parameters);
    ~SCtrlRsOhInjection() override;

    // The restored bytes with J0/Z0, then the base reset, sent.
    void ResetAndUpdate() override;

    // SDH numbers each STM-1 (1, 0xCC, 0xCC, 2, ...); else the timeslot.
    static std::uint8_t J0Z0Of(int timeslot, std::uint8_t standard);

protected:
    std::uint32_t GetFacts() override;

private:
    DbRsOhInjection& overhead_;
    DbRsInjection& injection_;
    int timeslot_;
};
