/*
 * Answers without a service: reserving adds to the inherited rail totals, releasing subtracts from
 * them, and SetLaserLed records the state and returns true even when it is unchanged.
 */
#include "instruments/transport/runtime/velm_wrapper_stub.h"

bool VelmWrapperStub::ReservePower(std::uint16_t vcc3, std::uint16_t vcc5, std::uint16_t vcc12P,
                                   std::uint16_t vcc12N) {
    AddReserved({vcc3, vcc5, vcc12P, vcc12N}, 1);
    return true;
}

bool VelmWrapperStub::ReleasePower(std::uint16_t vcc3, std::uint16_t vcc5, std::uint16_t vcc12P,
                                   std::uint16_t vcc12N) {
    AddReserved({vcc3, vcc5, vcc12P, vcc12N}, -1);
    return true;
}

bool VelmWrapperStub::SetLaserLed(bool on) {
    SetLaserLedState(on);
    return true;
}
