#pragma once
// A PDH injection whose defaults give the alarm and error types a layer
// names, where the first of each list is not the one it starts with (E1's
// CRC-4, DS1's CRC-6). Stored without checking state or valid set, as the
// other defaults are; the controller's next evaluation corrects them.
#include <cstdint>

#include "instruments/transport/layers/pdh/common/pdh_records.h"

struct PdhInjectionDefaults {
    std::uint8_t alarm = 0;
    std::uint8_t manual = 0;
    std::uint8_t automated = 0;
};

template <const PdhInjectionDefaults& Defaults>
class PdhInjectionWith : public PdhInjection {
public:
    PdhInjectionWith(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
        : PdhInjection(rows, identifier) {
        SetTypes();
    }
    void SetDefaults() override {
        PdhInjection::SetDefaults();
        SetTypes();
    }

private:
    void SetTypes() {
        AlarmType().Set(Defaults.alarm);
        ManualErrorType().Set(Defaults.manual);
        AutomatedErrorType().Set(Defaults.automated);
    }
};
