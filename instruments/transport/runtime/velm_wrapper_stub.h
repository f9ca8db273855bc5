#pragma once
// The client where there is no module location (demonstration, the UDP
// link): every call succeeds and only its own totals move, wrapping at 16 bits.
#include "instruments/transport/runtime/velm_wrapper.h"

class VelmWrapperStub : public VelmWrapper {
public:
    VelmWrapperStub() : VelmWrapper(NoService{}) {}
    ~VelmWrapperStub() override = default;

    bool ReservePower(std::uint16_t vcc3, std::uint16_t vcc5, std::uint16_t vcc12P, std::uint16_t vcc12N) override;
    bool ReleasePower(std::uint16_t vcc3, std::uint16_t vcc5, std::uint16_t vcc12P, std::uint16_t vcc12N) override;
    bool CanReservePower(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return true; }
    bool SetLaserLed(bool on) override;
    bool SetPowerThreshold(std::int32_t) override { return true; }
};
