// The platform's laser LED, lit while any module's laser is on, and the
// lock and remote LEDs of the rack units' front panels.
#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/visit_units.h"

namespace {

// The embedded controller's laser LED settings ("LAZS").
constexpr BYTE kLaserLedOff = 0;
constexpr BYTE kLaserLedOn = 2;

}  // namespace

void CHaSystem::ChangeLaserLedState(bool newState, SHORT, SHORT, SHORT, SHORT) {
    // Only the portable platform has the LED; elsewhere nothing is counted.
    if (!ec_device_) return;
    // The controller's answer is not looked at: the count stands either way.
    if (newState) {
        if (++laser_usage_count_ != 0) ec_device_->SetLaserLed(kLaserLedOn);
        return;
    }
    if (laser_usage_count_ > 0) --laser_usage_count_;
    if (laser_usage_count_ == 0) ec_device_->SetLaserLed(kLaserLedOff);
}

// Every unit is asked, also after one has answered lit.
bool CHaSystem::GetLockLed() const {
    bool lit = false;
    VisitUnits(*this, [&](CHaUnit& unit) { lit = unit.GetLockLed() || lit; });
    return lit;
}

bool CHaSystem::GetRemoteLed() const {
    bool lit = false;
    VisitUnits(*this, [&](CHaUnit& unit) { lit = unit.GetRemoteLed() || lit; });
    return lit;
}

// A unit's failure ends the walk: the units after it keep their state.
void CHaSystem::SetLockLed(bool state) {
    VisitUnits(*this, [&](CHaUnit& unit) { unit.SetLockLed(state); });
}

void CHaSystem::SetRemoteLed(bool state) {
    VisitUnits(*this, [&](CHaUnit& unit) { unit.SetRemoteLed(state); });
}
