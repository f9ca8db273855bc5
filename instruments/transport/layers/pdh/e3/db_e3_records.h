#pragma once
// The E3 records: the framing both directions share (Framed by default),
// the injection with the G.751 spare bit and its mask, and the received
// alarms (AIS, RAI, LOF), FAS errors and spare bit with its mask, keyed by
// their type-library values.
#include <cstdint>

#include "instruments/transport/layers/pdh/common/pdh_records.h"
#include "instruments/transport/layers/pdh/common/pdh_rows.h"

inline constexpr LayerMember kE3ConfigurationMembers[] = {Set<std::uint8_t>("Framing", {}, 1)};
inline constexpr LayerMember kE3InjectionMembers[] = {
    Range<std::uint8_t>("SpareBitG751", 0, 1, 1),
    Range<std::uint8_t>("SpareBitG751Mask", 0, 1, 1),
};
inline constexpr LayerMember kE3StatisticRxMembers[] = {
    Alarm("AlarmAis", 0), Alarm("AlarmRai", 1), Alarm("AlarmLof", 2), Error("ErrorFas", 0),
    Range<std::uint8_t>("SpareBitG751", 0, 1, 1),
    Range<std::uint8_t>("SpareBitG751Mask", 0, 1, 1),
};

class DbE3ConfigurationTx : public PdhRecord<PdhConfiguration, kE3ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE3ConfigurationRx : public PdhRecord<PdhConfiguration, kE3ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE3Injection : public PdhRecord<PdhInjection, kE3InjectionMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE3StatisticRx : public PdhRecord<PdhStatistic, kE3StatisticRxMembers> {
public:
    using PdhRecord::PdhRecord;
};

// An E3 that carries an E2 (Mapping 42) is framed only.
inline constexpr std::uint8_t kE3E2Child[] = {42};
inline constexpr PdhChildRule kE3Children[] = {{kE3E2Child, kPdhFramedOnly}};
