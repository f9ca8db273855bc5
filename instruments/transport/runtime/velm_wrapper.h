#pragma once
// The transport server's client of the hardware access service: it holds
// the module at its location, reserves and releases the module's supply
// current per rail (3.3 V, 5 V, +12 V, -12 V, in mA), sets the power
// threshold above which the fans run at full speed, and switches the
// module's laser LED.
//
// The client joins no COM apartment of its own: it is created on one thread
// and destroyed on another, so the process it lives in must have joined COM.
// A failing service call raises `_com_error` (the construction too, when the
// module is held by another client); a missing service leaves the client
// without references, and its operations then answer false.
#include <cstdint>

#include "platform/com/com_ptr.h"

struct IKeldrin2;
struct IModuleEnergy;
struct IModuleReserveEnergy;
struct ILaserLed;
struct IModuleReservation;

class VelmWrapper {
public:
    VelmWrapper(std::uint8_t card, std::uint8_t link, std::uint8_t unit, std::uint8_t slot,
                std::uint8_t slotCount);
    virtual ~VelmWrapper();
    VelmWrapper(const VelmWrapper&) = delete;
    VelmWrapper& operator=(const VelmWrapper&) = delete;

    virtual bool ReservePower(std::uint16_t vcc3, std::uint16_t vcc5, std::uint16_t vcc12P, std::uint16_t vcc12N);
    virtual bool ReleasePower(std::uint16_t vcc3, std::uint16_t vcc5, std::uint16_t vcc12P, std::uint16_t vcc12N);
    // Whether the service would grant the currents now: reserved and given
    // back at once; the totals stay.
    virtual bool CanReservePower(std::uint16_t vcc3, std::uint16_t vcc5, std::uint16_t vcc12P,
                                 std::uint16_t vcc12N);
    // False when the LED is already in that state.
    virtual bool SetLaserLed(bool on);
    virtual bool SetPowerThreshold(std::int32_t watts);

    // What this client holds, in mA per rail.
    std::uint16_t GetReserved(int rail) const { return reserved_[rail]; }
    bool GetLaserLed() const { return laser_led_; }

protected:
    // The stub's: no service at all.
    struct NoService {};
    explicit VelmWrapper(NoService);

    void AddReserved(const std::uint16_t (&currents)[4], int sign);
    void SetLaserLedState(bool on) { laser_led_ = on; }

private:
    void Connect();

    std::uint16_t reserved_[4] = {0, 0, 0, 0};
    bool laser_led_ = false;
    CComPtr<IKeldrin2> network_model_;
    CComPtr<IModuleEnergy> energy_;
    CComPtr<IModuleReserveEnergy> reserve_energy_;
    CComPtr<ILaserLed> laser_led_control_;
    CComPtr<IModuleReservation> reservation_;
    std::uint8_t location_[4] = {0, 0, 0, 0};  // card, link, unit, slot
    std::uint8_t slot_count_ = 1;
};
