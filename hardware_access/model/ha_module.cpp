/*
 * Switches a module's power and lights, fetching the component's object anew for each operation. A
 * change of reservation status uses the same switches, but only for a real module going between
 * available and locked for removal.
 */
#include "hardware_access/model/ha_module.h"

#include "hardware_access/model/dorvik_access.h"
#include "hardware_access/model/handle.h"
#include "hardware_access/model/option_bytes.h"

using namespace CindralLib;
using namespace hardware_access;

CHaModule::CHaModule(ULONG address) : address_(address) {}

CHaModule::~CHaModule() = default;

CComPtr<Dorvik::IDorvikModule> CHaModule::FetchModule() const {
    return QueryRequired<Dorvik::IDorvikModule>(FetchObject(hardware_, HardwareAddress(address_)));
}

namespace {

void Switch(Dorvik::IDorvikModule* module, HRESULT (Dorvik::IDorvikModule::*call)(LONG), LONG on) {
    Check((module->*call)(on), module, Dorvik::IDorvikModule::iid);
}

}  // namespace

void CHaModule::SetReservationStatus(EReservationStatus status) {
    if (status != reservation_status_ && module_type_ == MODULE_TYPE_REAL) {
        using M = Dorvik::IDorvikModule;
        if (reservation_status_ == RES_STS_AVAILABLE && status == RES_STS_LOCKED_FOR_REMOVAL) {
            const auto module = FetchModule();
            Switch(module, &M::SetLights, 0);
            Switch(module, &M::SetPower, 0);
        } else if (reservation_status_ == RES_STS_LOCKED_FOR_REMOVAL && status == RES_STS_AVAILABLE) {
            const auto module = FetchModule();
            Switch(module, &M::SetPower, 1);
            Switch(module, &M::SetLights, 1);
        }
    }
    // Virtual modules and other status changes come here without touching the hardware.
    reservation_status_ = status;
}

SAFEARRAY* CHaModule::GetOptions() const { return OptionBytesArray(options_); }

void CHaModule::PowerOn() {
    if (module_type_ == MODULE_TYPE_VIRTUAL) return;
    // The pointer FetchModule returns lives until the whole call has ended, so the object stays
    // referenced while Switch uses it.
    Switch(FetchModule(), &Dorvik::IDorvikModule::SetPower, 1);
}

void CHaModule::SetLights(bool on) {
    if (module_type_ == MODULE_TYPE_VIRTUAL) return;
    Switch(FetchModule(), &Dorvik::IDorvikModule::SetLights, on ? 1 : 0);
}
