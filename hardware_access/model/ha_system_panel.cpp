// What the model does with the units' displays and the platform's lights:
// numbering, logical indexes, flashing, the cards' watch passes, and the
// forwarding of trigger requests. The portable chassis have no unit
// displays and no platform lights of the model's to switch.
#include "common/report_error/report_error.h"
#include "hardware_access/model/dorvik_access.h"
#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/visit_units.h"

using namespace CindralLib;
using namespace hardware_access;

bool CHaSystem::IsPortable() const {
    return platform_type_ == Vkt20 || platform_type_ == Vkt50 || platform_type_ == Vkt70 || platform_type_ == Yv30;
}

void CHaSystem::GetModuleLogicalIndex(ULONG h, LONG* index) const {
    if (!index) QuorReportError::RaiseError(E_POINTER);
    const CHaUnit* unit = GetUnit(h);
    if (!unit) QuorReportError::RaiseError(E_HANDLE);
    *index = LONG(unit->GetDisplayNumber() * 10 + SplitHandle(h).slot);
}

void CHaSystem::SetUnitDisplayNumber(ULONG h, LONG number) {
    ValidateUnitHandle(h);
    GetUnit(h)->SetDisplayNumber(number);
}

void CHaSystem::NumberUnits() {
    if (IsPortable()) return;
    LONG number = 1;
    VisitUnits(*this, [&](CHaUnit& unit) { unit.SetDisplayNumber(number++); });
}

void CHaSystem::FlashUnit(ULONG h) {
    ValidateUnitHandle(h);
    GetUnit(h)->RequestFlash();
}

void CHaSystem::Flash() {
    VisitUnits(*this, [](CHaUnit& unit) { unit.Flash(); });
}

void CHaSystem::Watch() {
    for (ULONG c = 0; c < GetCardCount(); ++c) GetCardByIndex(c)->Watch();
}

void CHaSystem::TurnLights(bool on) {
    if (IsPortable() || !hardware_) return;
    Check(on ? hardware_->LightsOn() : hardware_->LightsOff(), hardware_, Dorvik::IDorvikPlatform::iid);
    lights_on_ = on;
}

void CHaSystem::SendTrigger(ULONG h, LONG line_a, LONG line_b) {
    ValidateUnitHandle(h);
    GetUnit(h)->SendTrigger(line_a != 0, line_b != 0);
}

void CHaSystem::ConfigureTrigger(ULONG h, bool input_polarity, bool output_polarity) {
    ValidateUnitHandle(h);
    GetUnit(h)->ConfigureTrigger(input_polarity, output_polarity);
}

void CHaSystem::SelectSyncMode(ULONG h, ESyncMode mode) {
    ValidateUnitHandle(h);
    GetUnit(h)->SelectSyncMode(mode);
}
