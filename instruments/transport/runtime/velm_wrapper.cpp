/*
 * Talks to the hardware access service on behalf of one module location. The constructor runs
 * Connect, which creates the service objects, reserves the module and obtains its energy object;
 * the power methods then work through that object and the LED method through a separate interface.
 * A missing object or interface ends Connect early with a trace line, while a refused call is
 * raised by Check. Rail totals and the LED flag change only after the service has accepted the
 * call.
 */
#include "instruments/transport/runtime/velm_wrapper.h"

#include "hardware_access/service/ostran_energy.h"
#include "hardware_access/service/ostran_leds.h"
#include "hardware_access/service/ostran_lib.h"
#include "instruments/transport/runtime/trace.h"
#include "platform/com/activation.h"
#include "platform/com/com_error.h"

namespace {

constexpr std::int32_t kDefaultPowerThreshold = 25;  // W

// A failing service call raises its HRESULT with the service's error information.
void Check(HRESULT result, IUnknown* object, REFIID iid) {
    if (FAILED(result)) _com_issue_errorex(result, object, iid);
}

template <class T, class Source>
bool Query(Source* source, CComPtr<T>& target) {
    return SUCCEEDED(source->QueryInterface(T::iid, reinterpret_cast<void**>(&target)));
}

}  // namespace

// If Connect throws, the destructor does not run; the smart pointers filled so far still release
// their references.
VelmWrapper::VelmWrapper(std::uint8_t card, std::uint8_t link, std::uint8_t unit, std::uint8_t slot,
                         std::uint8_t slotCount)
    : location_{card, link, unit, slot}, slot_count_(slotCount) {
    Connect();
}

VelmWrapper::VelmWrapper(NoService) {}

// The first missing object ends the sequence. On each of these early returns reserve_energy_ and
// laser_led_control_ are still null, and these are the two pointers the operations test before
// calling the service.
void VelmWrapper::Connect() {
    if (FAILED(CoCreateInstance(CLSID_Keldrin, nullptr, CLSCTX_ALL, IKeldrin2::iid,
                                reinterpret_cast<void**>(&network_model_)))) {
        TraceError("Fail to create OstranLib::Keldrin");
        return;
    }
    if (FAILED(CoCreateInstance(CLSID_ModuleReservation, nullptr, CLSCTX_ALL, IModuleReservation::iid,
                                reinterpret_cast<void**>(&reservation_)))) {
        TraceError("Fail to create OstranLib::ModuleReservation");
        return;
    }
    if (!Query(network_model_.p, energy_)) {
        TraceError("Fail to query interface IModuleEnergy");
        return;
    }
    if (!Query(network_model_.p, laser_led_control_)) {
        TraceError("Fail to query interface ILaserLed");
        return;
    }
    const auto [card, link, unit, slot] = location_;
    // A module another client holds is not ours to drive: the refusal ends
    // the construction and nothing stays reserved.
    Check(reservation_->ReserveModule(card, link, unit, slot), reservation_.p, IModuleReservation::iid);
    Check(energy_->CreateModuleReserveEnergy(card, link, unit, slot, slot_count_, &reserve_energy_), energy_.p,
          IModuleEnergy::iid);
    // Comes last because SetPowerThreshold does nothing until reserve_energy_ is set.
    SetPowerThreshold(kDefaultPowerThreshold);
}

// A destructor is noexcept, so an escaping _com_error would end the process. The call runs this
// class's SetLaserLed even under a derived class, whose part is already destroyed, and reaches the
// service only if the LED is on.
VelmWrapper::~VelmWrapper() {
    try {
        SetLaserLed(false);
    } catch (const _com_error& error) {
        TraceError("VelmWrapper: the laser LED could not be switched off (0x%08X)",
                   static_cast<unsigned>(error.Error()));
    }
}

// The sum is formed as int and cut to 16 bits, so totals wrap: 65000 plus 1000 is stored as 464,
// and taking 1000 off again gives 65000.
void VelmWrapper::AddReserved(const std::uint16_t (&currents)[4], int sign) {
    for (int rail = 0; rail < 4; ++rail)
        reserved_[rail] = static_cast<std::uint16_t>(reserved_[rail] + sign * currents[rail]);
}

bool VelmWrapper::ReservePower(std::uint16_t vcc3, std::uint16_t vcc5, std::uint16_t vcc12P, std::uint16_t vcc12N) {
    if (!reserve_energy_) return false;
    Check(reserve_energy_->ReservePower(vcc3, vcc5, vcc12P, vcc12N), reserve_energy_.p, IModuleReserveEnergy::iid);
    AddReserved({vcc3, vcc5, vcc12P, vcc12N}, 1);
    return true;
}

bool VelmWrapper::ReleasePower(std::uint16_t vcc3, std::uint16_t vcc5, std::uint16_t vcc12P, std::uint16_t vcc12N) {
    if (!reserve_energy_) return false;
    Check(reserve_energy_->ReleasePower(vcc3, vcc5, vcc12P, vcc12N), reserve_energy_.p, IModuleReserveEnergy::iid);
    AddReserved({vcc3, vcc5, vcc12P, vcc12N}, -1);
    return true;
}

// False means only that there is no energy object; a refused trial raises from the first Check,
// before anything is released.
bool VelmWrapper::CanReservePower(std::uint16_t vcc3, std::uint16_t vcc5, std::uint16_t vcc12P,
                                  std::uint16_t vcc12N) {
    if (!reserve_energy_) return false;
    Check(reserve_energy_->ReservePower(vcc3, vcc5, vcc12P, vcc12N), reserve_energy_.p, IModuleReserveEnergy::iid);
    Check(reserve_energy_->ReleasePower(vcc3, vcc5, vcc12P, vcc12N), reserve_energy_.p, IModuleReserveEnergy::iid);
    return true;
}

bool VelmWrapper::SetLaserLed(bool on) {
    if (!laser_led_control_ || on == laser_led_) return false;
    const auto [card, link, unit, slot] = location_;
    Check(laser_led_control_->ChangeLaserLedState(on ? VARIANT_TRUE : VARIANT_FALSE, card, link, unit, slot),
          laser_led_control_.p, ILaserLed::iid);
    // Stored after the call succeeded, so a failed switch can be requested again instead of being
    // taken for done.
    laser_led_ = on;
    return true;
}

bool VelmWrapper::SetPowerThreshold(std::int32_t watts) {
    if (!reserve_energy_) return false;
    Check(reserve_energy_->put_PowerThreshold(watts), reserve_energy_.p, IModuleReserveEnergy::iid);
    return true;
}
