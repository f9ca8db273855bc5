#pragma once
// The E1 records: the framing both directions share (PCM30 by default),
// the injection with the eight spare-bit groups of timeslots 0 and 16, and
// the received alarms, errors and spare bits, keyed by their type-library
// values. A group is a value and its mask, both at the top of their range.
#include <cstdint>

#include "instruments/transport/layers/pdh/common/pdh_injection_defaults.h"
#include "instruments/transport/layers/pdh/common/pdh_rows.h"

#define E1_SPARE_BIT_MEMBERS                                                                                \
    Range<std::uint8_t>("SpareBitsSi0", 0, 1, 1), Range<std::uint8_t>("SpareBitsSi0Mask", 0, 1, 1),       \
        Range<std::uint8_t>("SpareBitsSi1", 0, 1, 1), Range<std::uint8_t>("SpareBitsSi1Mask", 0, 1, 1),   \
        Range<std::uint8_t>("SpareBitsSa4", 0, 15, 15), Range<std::uint8_t>("SpareBitsSa4Mask", 0, 15, 15), \
        Range<std::uint8_t>("SpareBitsSa5", 0, 15, 15), Range<std::uint8_t>("SpareBitsSa5Mask", 0, 15, 15), \
        Range<std::uint8_t>("SpareBitsSa6", 0, 15, 15), Range<std::uint8_t>("SpareBitsSa6Mask", 0, 15, 15), \
        Range<std::uint8_t>("SpareBitsSa7", 0, 15, 15), Range<std::uint8_t>("SpareBitsSa7Mask", 0, 15, 15), \
        Range<std::uint8_t>("SpareBitsSa8", 0, 15, 15), Range<std::uint8_t>("SpareBitsSa8Mask", 0, 15, 15), \
        Range<std::uint8_t>("SpareBitsTs16", 0, 7, 7), Range<std::uint8_t>("SpareBitsTs16Mask", 0, 7, 7)

inline constexpr LayerMember kE1ConfigurationMembers[] = {Set<std::uint8_t>("Framing", {}, 1)};
inline constexpr LayerMember kE1InjectionMembers[] = {E1_SPARE_BIT_MEMBERS};
// AIS, CRC-4, CRC-4.
inline constexpr PdhInjectionDefaults kE1InjectionDefaults{.alarm = 0, .manual = 1, .automated = 1};
inline constexpr LayerMember kE1StatisticRxMembers[] = {
    Alarm("AlarmLof", 2),          Alarm("AlarmAis", 0),       Alarm("AlarmRai", 1),
    Alarm("AlarmTs16Ais", 6),      Alarm("AlarmLosCrcMframe", 5), Alarm("AlarmRaiMframe", 3),
    Alarm("AlarmLosMframe", 4),    Error("ErrorCrc4", 1),      Error("ErrorFas", 2),
    Error("ErrorEBit", 0),         E1_SPARE_BIT_MEMBERS,
};

class DbE1ConfigurationTx : public PdhRecord<PdhConfiguration, kE1ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE1ConfigurationRx : public PdhRecord<PdhConfiguration, kE1ConfigurationMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE1Injection : public PdhRecord<PdhInjectionWith<kE1InjectionDefaults>, kE1InjectionMembers> {
public:
    using PdhRecord::PdhRecord;
};
class DbE1StatisticRx : public PdhRecord<PdhStatistic, kE1StatisticRxMembers> {
public:
    using PdhRecord::PdhRecord;
};

// Either direction's framings, added in this order at each reset; nothing else changes them.
inline constexpr double kE1ResetFramings[] = {0, 1, 3, 2, 4};
// The Sa masks: one bit in PCM30 and PCM31, four with the CRC-4 multiframe, unframed kept.
inline constexpr PdhMaskValue kE1SaMasks[] = {
    {1, "SpareBitsSa4Mask", 1},  {1, "SpareBitsSa5Mask", 1},  {1, "SpareBitsSa6Mask", 1},
    {1, "SpareBitsSa7Mask", 1},  {1, "SpareBitsSa8Mask", 1},  {2, "SpareBitsSa4Mask", 15},
    {2, "SpareBitsSa5Mask", 15}, {2, "SpareBitsSa6Mask", 15}, {2, "SpareBitsSa7Mask", 15},
    {2, "SpareBitsSa8Mask", 15}, {3, "SpareBitsSa4Mask", 1},  {3, "SpareBitsSa5Mask", 1},
    {3, "SpareBitsSa6Mask", 1},  {3, "SpareBitsSa7Mask", 1},  {3, "SpareBitsSa8Mask", 1},
    {4, "SpareBitsSa4Mask", 15}, {4, "SpareBitsSa5Mask", 15}, {4, "SpareBitsSa6Mask", 15},
    {4, "SpareBitsSa7Mask", 15}, {4, "SpareBitsSa8Mask", 15},
};
