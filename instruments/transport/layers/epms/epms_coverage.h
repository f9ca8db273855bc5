#pragma once
// Which counters of a record apply: a fixed mask per standard and end,
// cut by the layer's coverage rule (full, by the configuration's Framing,
// or by the pattern receiver's live traffic). One row per receive layer
// kind; the layer's controller class is its row.
#include <array>
#include <cstdint>

enum class EpmsCoverage : std::uint8_t { None, Reduced, Full };
enum class EpmsRule : std::uint8_t { Full, FramingA, FramingB, FramingC, FramingD, ReceiveLive };

struct EpmsLayerKind {
    const char* controller;
    std::uint32_t standards;
    EpmsRule rule;
    // The rule reads the "Configuration" record.
    bool configuration;
    // The second of a dual-receiver pair is supported only in dual-receive mode.
    bool second_receiver;
};
inline constexpr std::array<EpmsLayerKind, 12> kEpmsLayerKinds{{
    {"SCtrlEpmsRsStatisticRx", 0x020, EpmsRule::Full, false, false},
    {"SCtrlEpmsMsStatisticRx", 0x220, EpmsRule::Full, false, false},
    {"SCtrlEpmsHpStatisticRx", 0x208, EpmsRule::Full, false, false},
    {"SCtrlEpmsHpStatisticRx", 0x208, EpmsRule::Full, false, false},
    {"SCtrlEpmsLpStatisticRx", 0x208, EpmsRule::Full, false, false},
    {"SCtrlEpmsE4StatisticRx", 0x082, EpmsRule::FramingA, true, false},
    {"SCtrlEpmsE3StatisticRx", 0x082, EpmsRule::FramingA, true, false},
    {"SCtrlEpmsDs3StatisticRx", 0x082, EpmsRule::FramingB, true, true},
    {"SCtrlEpmsE2StatisticRx", 0x082, EpmsRule::FramingA, true, false},
    {"SCtrlEpmsE1StatisticRx", 0x082, EpmsRule::FramingC, true, true},
    {"SCtrlEpmsDs1StatisticRx", 0x082, EpmsRule::FramingD, true, true},
    {"SCtrlEpmsPatternStatisticRx", 0x101, EpmsRule::ReceiveLive, true, true},
}};

// By standard: the counters of the near and the far end (bit = member order).
inline constexpr std::uint32_t kEpmsNearMasks[] = {0x10EF, 0x03EF, 0, 0x0FEF, 0, 0x03EF, 0, 0x0026, 0x0026, 0x0126, 0};
inline constexpr std::uint32_t kEpmsFarMasks[] = {0, 0x03EF, 0, 0x0FEF, 0, 0x03EF, 0, 0x0026, 0x0026, 0x0126, 0};
// What the reduced form clears: Ec, Es, Efs, Esr, Bbe, Bber, Sep, Sepi, Dm.
inline constexpr std::uint32_t kEpmsReducedCleared = 0x1F4B;

// The coverage of a rule for a configuration value (Framing, or the live
// status as 0 or 1) and an end.
EpmsCoverage EpmsCoverageOf(EpmsRule rule, unsigned value, int end);
// The counters of a standard's mask under a coverage.
std::uint32_t EpmsMemberMask(std::uint32_t standardMask, EpmsCoverage coverage);
