#pragma once
// The E2 records: the framing both directions share (Framed by default),
// the injection with the G.742 spare bit and its mask, and the received
// alarms (AIS, RAI, LOF), FAS errors and spare bit with its mask, keyed by
// their type-library values.
#include <cstdint>

#include "instruments/transport/layers/pdh/common/pdh_records.h"
#include "instruments/transport/layers/pdh/common/pdh_rows.h"

inline constexpr LayerMember kE2ConfigurationMembers[] = {Set<std::uint8_t>("Framing", {}, 1)};
inline constexpr LayerMember kE2InjectionMembers[] = {
    Range<std::uint8_t>("SpareBitG742", 0, 1, 1),
    Range<std::uint8_t>("SpareBitG742Mask", 0, 1, 1),
};
inline constexpr LayerMember kE2StatisticRxMembers[] = {
    Alarm("AlarmAis", 0), Alarm("AlarmRai", 1), Alarm("AlarmLof", 2), Error("ErrorFas", 0),
    Range<std::uint8_t>("SpareBitG742", 0, 1, 1),
    Range<std::uint8_t>("SpareBitG742Mask", 0, 1, 1),
};

class DbE2ConfigurationTx : public PdhRecord<PdhConfiguration, kE2ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE2ConfigurationRx : public PdhRecord<PdhConfiguration, kE2ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE2Injection : public PdhRecord<PdhInjection, kE2InjectionMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE2StatisticRx : public PdhRecord<PdhStatistic, kE2StatisticRxMembers> {
public:
    using PdhRecord::PdhRecord;
};

// An E2 that carries an E1 (Mapping 41) is framed only.
inline constexpr std::uint8_t kE2E1Child[] = {41};
inline constexpr PdhChildRule kE2Children[] = {{kE2E1Child, kPdhFramedOnly}};
