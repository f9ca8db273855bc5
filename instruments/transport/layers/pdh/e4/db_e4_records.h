#pragma once
// The E4 records: the framing both directions share (Framed by default),
// the injection with the three G.751 spare bits and their mask, and the
// received alarms (AIS, RAI, LOF), FAS errors and spare bits with their
// mask, keyed by their type-library values.
#include <cstdint>

#include "instruments/transport/layers/pdh/common/pdh_records.h"
#include "instruments/transport/layers/pdh/common/pdh_rows.h"

inline constexpr LayerMember kE4ConfigurationMembers[] = {Set<std::uint8_t>("Framing", {}, 1)};
inline constexpr LayerMember kE4InjectionMembers[] = {
    Range<std::uint8_t>("SpareBitG751", 0, 7, 7),
    Range<std::uint8_t>("SpareBitG751Mask", 0, 7, 7),
};
inline constexpr LayerMember kE4StatisticRxMembers[] = {
    Alarm("AlarmAis", 0), Alarm("AlarmRai", 1), Alarm("AlarmLof", 2), Error("ErrorFas", 0),
    Range<std::uint8_t>("SpareBitG751", 0, 7, 7),
    Range<std::uint8_t>("SpareBitG751Mask", 0, 7, 7),
};

class DbE4ConfigurationTx : public PdhRecord<PdhConfiguration, kE4ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE4ConfigurationRx : public PdhRecord<PdhConfiguration, kE4ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE4Injection : public PdhRecord<PdhInjection, kE4InjectionMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE4StatisticRx : public PdhRecord<PdhStatistic, kE4StatisticRxMembers> {
public:
    using PdhRecord::PdhRecord;
};

// An E4 that carries E3 tributaries (Mapping 43) is framed only.
inline constexpr std::uint8_t kE4E3Child[] = {43};
inline constexpr PdhChildRule kE4Children[] = {{kE4E3Child, kPdhFramedOnly}};
