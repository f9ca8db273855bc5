#pragma once
// The DS3 records: the framing both directions share (C-bit parity by
// default), the injection with the base's members alone, and the received
// alarms (OOF, AIS, RDI, Idle) and errors (C-bit, F-bit, P-bit, FEBE),
// keyed by their type-library values. The alarm of key 1 travels as
// "AlarmRdi" while its enumerator says RAI.
#include <array>
#include <cstdint>

#include "instruments/transport/layers/pdh/common/pdh_records.h"
#include "instruments/transport/layers/pdh/common/pdh_rows.h"

inline constexpr LayerMember kDs3ConfigurationMembers[] = {Set<std::uint8_t>("Framing", {}, 2)};
inline constexpr std::array<LayerMember, 0> kDs3InjectionMembers{};
inline constexpr LayerMember kDs3StatisticRxMembers[] = {
    Alarm("AlarmOof", 2),  Alarm("AlarmAis", 0),  Alarm("AlarmRdi", 1),  Alarm("AlarmIdle", 3),
    Error("ErrorCBit", 0), Error("ErrorFBit", 1), Error("ErrorPBit", 2), Error("ErrorFebe", 3),
};

class DbDs3ConfigurationTx : public PdhRecord<PdhConfiguration, kDs3ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbDs3ConfigurationRx : public PdhRecord<PdhConfiguration, kDs3ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbDs3Injection : public PdhRecord<PdhInjection, kDs3InjectionMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbDs3StatisticRx : public PdhRecord<PdhStatistic, kDs3StatisticRxMembers> {
public:
    using PdhRecord::PdhRecord;
};

// Unframed, M13, C-bit parity; a DS3 that carries a DS1 (Mapping 39) or
// an E1 (41) is framed only, on either side.
inline constexpr double kDs3Framings[] = {0, 1, 2};
inline constexpr double kDs3Framed[] = {1, 2};
inline constexpr std::uint8_t kDs3Tributaries[] = {39, 41};
inline constexpr PdhChildRule kDs3Children[] = {{kDs3Tributaries, kDs3Framed}};
