#pragma once
// The PDH family as rows. A PDH layer is a configuration (part 0, its
// "Framing" shared with the twin of the other direction) and an injection
// or a statistics record; everything framing decides is a table over the
// framing values:
//   - member states, one letter per framing: 'A' applicable, 'U'
//     unapplicable, '-' left at what the rows before gave it;
//   - the valid framings a child application's Mapping allows;
//   - the alarm and error types each framing offers, the rate range of each
//     automated error type, and the masks each framing gives.
// The letters become facts (one bit per framing, declared above the
// family's base facts) and member rows of the kit.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "instruments/transport/test_case/state/sctrl_app_injection.h"
#include "instruments/transport/test_case/state/sctrl_app_statistic_with_sdt.h"
#include "instruments/transport/test_case/state/sctrl_member_rule.h"
#include "instruments/transport/layers/common/layer_rules.h"

// The configuration's part in every PDH description.
inline constexpr std::int8_t kPdhConfigurationPart = 0;
// Framings a layer may have (E1 has the most: 5).
inline constexpr unsigned kPdhFramings = 8;

// A member's state under each framing, one letter each.
struct PdhByFraming {
    const char* member;
    const char* states;
};

// The child applications' Mapping codes that allow only `framings`.
struct PdhChildRule {
    std::span<const std::uint8_t> mappings;
    std::span<const double> framings;
};

struct PdhConfigurationRows {
    const char* name;
    // Added one by one at each reset: the value may pass through the smallest.
    std::span<const double> reset;
    // The first rule naming the child's Mapping decides; else `otherwise`.
    // A layer without rules keeps the set of its reset.
    std::span<const PdhChildRule> children = {};
    std::span<const double> otherwise = {};
    // Instance 1 of the application is supported only in dual-receive mode.
    bool second_receiver = false;
};

// What one framing offers for injection.
struct PdhFramingTypes {
    std::uint8_t framing;
    std::span<const double> alarms;
    std::span<const double> manual;
    std::span<const double> automated;
};
// The automated error rate's range while the automated type is `type`.
struct PdhRateRange {
    std::uint8_t type;
    double minimum;
    double maximum;
};
// The value a mask member takes under a framing: an injection sends the
// change, statistics only keep it (the module sends its own).
struct PdhMaskValue {
    std::uint8_t framing;
    const char* member;
    std::uint8_t value;
};

struct PdhInjectionRows {
    const char* name;
    std::span<const PdhFramingTypes> types;
    std::span<const PdhRateRange> rates = {};
    std::span<const PdhMaskValue> masks = {};
    // Member states by framing (applicable: editable), and the automated
    // error types with which continuous mode is unapplicable.
    std::span<const PdhByFraming> states = {};
    std::span<const std::uint8_t> not_continuous = {};
};

struct PdhStatisticRows {
    const char* name;
    ESdtLayer sdt;
    // Member states by framing (applicable: pending).
    std::span<const PdhByFraming> states;
    std::span<const PdhMaskValue> masks = {};
    bool second_receiver = false;
};

// ---- facts ----

// The injection facts: a framing bit each, then an automated-type bit each.
inline constexpr SCtrlFacts kPdhInjectionFacts = SCtrlAppInjection::kFacts.Declare(2 * kPdhFramings);
constexpr std::uint32_t PdhInjectionFraming(unsigned framing) { return kPdhInjectionFacts[framing]; }
constexpr std::uint32_t PdhAutomatedType(unsigned type) { return kPdhInjectionFacts[kPdhFramings + type]; }
// The statistics facts: a framing bit each.
inline constexpr SCtrlFacts kPdhStatisticFacts = SCtrlFacts().Declare(kPdhFramings);
constexpr std::uint32_t PdhStatisticFraming(unsigned framing) { return kPdhStatisticFacts[framing]; }

// Each framing value of the configuration's "Framing" a fact, and, for
// injection, each value of the record's own "AutomatedErrorType".
inline constexpr auto kPdhInjectionFactRows = [] {
    std::array<LayerFact, 2 * kPdhFramings> facts{};
    for (unsigned value = 0; value < kPdhFramings; ++value) {
        facts[value] = {kPdhConfigurationPart, "Framing", static_cast<double>(value), PdhInjectionFraming(value)};
        facts[kPdhFramings + value] = {kOwnPart, "AutomatedErrorType", static_cast<double>(value),
                                       PdhAutomatedType(value)};
    }
    return facts;
}();
inline constexpr auto kPdhStatisticFactRows = [] {
    std::array<LayerFact, kPdhFramings> facts{};
    for (unsigned value = 0; value < kPdhFramings; ++value)
        facts[value] = {kPdhConfigurationPart, "Framing", static_cast<double>(value), PdhStatisticFraming(value)};
    return facts;
}();
inline constexpr std::int8_t kPdhObserved[] = {kPdhConfigurationPart};

// The member rows of a framing table: a row per member and framing, the
// applicable letter under `applicable`, the framing's fact from `bit`.
std::vector<SCtrlMemberRule> PdhFramingRules(std::span<const PdhByFraming> table, SCtrlCondition::Flag applicable,
                                             std::uint32_t (*bit)(unsigned));

// A framing table has a letter per framing, each A, U or -.
consteval bool CheckPdhByFraming(std::span<const PdhByFraming> table, std::size_t framings) {
    for (const PdhByFraming& row : table) {
        const std::string_view states(row.states);
        if (states.size() != framings || framings > kPdhFramings) return false;
        for (char letter : states)
            if (letter != 'A' && letter != 'U' && letter != '-') return false;
    }
    return true;
}

// Rows several PDH layers share.
inline constexpr double kPdhUnframedAndFramed[] = {0, 1};
inline constexpr double kPdhFramedOnly[] = {1};
inline constexpr double kPdhFirstType[] = {0};
inline constexpr double kPdhAisRaiLof[] = {0, 1, 2};
// AIS alone unframed; AIS, RAI, LOF and the FAS error framed.
inline constexpr PdhFramingTypes kPdhFasFramingTypes[] = {{0, kPdhFirstType, {}, {}},
                                                          {1, kPdhAisRaiLof, kPdhFirstType, kPdhFirstType}};
// FAS errors from 1e-9 to 0.01, never continuous.
inline constexpr PdhRateRange kPdhFasRates[] = {{0, 1e-9, 0.01}};
inline constexpr std::uint8_t kPdhFasType[] = {0};
// Every PDH layer's orders: joined and left in table order, then the base;
// the configuration's controller made, and reset at a mount, before the
// other record's (the coupled-sync processor is the kit's, made after).
inline constexpr std::uint8_t kPdhJoinOrder[] = {0, 1, kLayerBaseStep};
inline constexpr std::uint8_t kPdhConfigurationFirst[] = {kPdhConfigurationPart, 1};
inline constexpr LayerOrders kPdhOrders{.join = kPdhJoinOrder,
                                        .leave = kPdhJoinOrder,
                                        .reset = kPdhConfigurationFirst,
                                        .controllers = kPdhConfigurationFirst};
// A receiver's: its error performance records (its third part) after its
// own at every step.
inline constexpr std::uint8_t kPdhRxJoinOrder[] = {0, 1, 2, kLayerBaseStep};
inline constexpr std::uint8_t kPdhRxConfigurationFirst[] = {kPdhConfigurationPart, 1, 2};
inline constexpr LayerOrders kPdhRxOrders{.join = kPdhRxJoinOrder,
                                          .leave = kPdhRxJoinOrder,
                                          .reset = kPdhRxConfigurationFirst,
                                          .controllers = kPdhRxConfigurationFirst};
