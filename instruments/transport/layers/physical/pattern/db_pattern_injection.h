#pragma once
// The pattern's bit error and LSS injection: both groups of the base,
// every type back to 0 at its defaults, nothing of its own.
#include <array>

#include "instruments/transport/layers/pdh/common/pdh_records.h"

inline constexpr std::array<LayerMember, 0> kPatternInjectionMembers{};

class DbPatternInjection final : public PdhRecord<PdhInjection, kPatternInjectionMembers> {
public:
    using PdhRecord::PdhRecord;
};
