// The backplane of the portable chassis: recognised by the last entry of the
// component's address list, switched through register 0 of its unit's
// controller (3 on, 0 off).
#include <algorithm>
#include <vector>

#include "hardware_access/model/dorvik_access.h"
#include "hardware_access/model/ha_system.h"

using namespace hardware_access;

namespace {

constexpr Dorvik::ScanAddress kBackplaneEntry{1, 0, 1, 15};
constexpr ULONG kBackplaneController = AddressValue(1, 0, 1, 14);
constexpr ULONG kPowerRegister = 0;
constexpr BYTE kPowerOn = 3;
constexpr BYTE kPowerOff = 0;
constexpr DWORD kSettleMilliseconds = 500;

bool IsBackplaneEntry(const Dorvik::ScanAddress& a) {
    return a.card == kBackplaneEntry.card && a.link == kBackplaneEntry.link && a.unit == kBackplaneEntry.unit &&
           a.slot == kBackplaneEntry.slot;
}

// The controller's answer to GetObject is not looked at: without an object
// the register interface is missing, which is E_POINTER.
void WritePower(Dorvik::IDorvikPlatform* hardware, BYTE state) {
    CComPtr<Dorvik::IDorvikModule> object;
    hardware->GetObject(kBackplaneController, &object);
    WriteByte(QueryRequired<Dorvik::IDorvikRegisters>(object), kPowerRegister, state);
}

}  // namespace

void CHaSystem::PowerOnBackplane() {
    if (!hardware_) RaiseMissing();
    ULONG count = 0;
    hardware_->GetCount(&count);
    if (count <= 1) return;
    std::vector<Dorvik::ScanAddress> addresses(count);
    ULONG used = count;
    Check(hardware_->EnumerateAddresses(addresses.data(), &used), hardware_, Dorvik::IDorvikPlatform::iid);
    // The component cannot make the answer longer than the array.
    if (used == 0 || !IsBackplaneEntry(addresses[std::min(used, count) - 1])) return;
    backplane_supported_ = true;
    WritePower(hardware_, kPowerOn);
    clock_->Sleep(kSettleMilliseconds);
    backplane_powered_ = true;
}

void CHaSystem::PowerOffBackplane() {
    if (!backplane_powered_) return;
    if (!hardware_) RaiseMissing();
    WritePower(hardware_, kPowerOff);
    backplane_powered_ = false;
}

void CHaSystem::UpdateBackplanePower(bool on) {
    if (platform_type_ != CindralLib::Vkt70) return;
    if (!on) {
        PowerOffBackplane();
    } else if (!backplane_powered_) {
        PowerOnBackplane();
    }
}
