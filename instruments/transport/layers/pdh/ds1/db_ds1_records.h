#pragma once
// The DS1 records: the framing both directions share (ESF by default), the
// injection with the base's members alone, and the received alarms (AIS,
// RAI, OOF) and errors (F-bit, CRC-6), keyed by their type-library values.
#include <array>
#include <cstdint>

#include "instruments/transport/layers/pdh/common/pdh_injection_defaults.h"
#include "instruments/transport/layers/pdh/common/pdh_rows.h"

inline constexpr LayerMember kDs1ConfigurationMembers[] = {Set<std::uint8_t>("Framing", {}, 2)};
inline constexpr std::array<LayerMember, 0> kDs1InjectionMembers{};
// AIS, CRC-6, CRC-6.
inline constexpr PdhInjectionDefaults kDs1InjectionDefaults{.alarm = 0, .manual = 1, .automated = 1};
inline constexpr LayerMember kDs1StatisticRxMembers[] = {Alarm("AlarmAis", 0), Alarm("AlarmRai", 1),
                                                         Alarm("AlarmOof", 2), Error("ErrorFBit", 0),
                                                         Error("ErrorCrc6", 1)};

class DbDs1ConfigurationTx : public PdhRecord<PdhConfiguration, kDs1ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbDs1ConfigurationRx : public PdhRecord<PdhConfiguration, kDs1ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbDs1Injection : public PdhRecord<PdhInjectionWith<kDs1InjectionDefaults>, kDs1InjectionMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbDs1StatisticRx : public PdhRecord<PdhStatistic, kDs1StatisticRxMembers> {
public:
    using PdhRecord::PdhRecord;
};

// Either direction's framings, added in this order at each reset; nothing else changes them.
inline constexpr double kDs1ResetFramings[] = {0, 1, 2};
