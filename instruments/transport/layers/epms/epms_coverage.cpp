/*
 * Turns a coverage rule and one configuration value into the set of counters that apply.
 * EpmsCoverageOf looks up the rule's table by value and end, and EpmsMemberMask cuts a standard's
 * mask by the coverage found. Both read constants alone and keep no state.
 */
#include "instruments/transport/layers/epms/epms_coverage.h"

#include <span>

namespace {

using C = EpmsCoverage;
struct Ends {
    EpmsCoverage near, far;
};
// By Framing value; a value past the table covers nothing.
constexpr Ends kFramingA[] = {{C::Reduced, C::None}, {C::Full, C::Reduced}};
constexpr Ends kFramingB[] = {{C::Reduced, C::None}, {C::Full, C::Reduced}, {C::Full, C::Full}};
constexpr Ends kFramingC[] = {{C::Reduced, C::None}, {C::Full, C::Reduced}, {C::Full, C::Full},
                              {C::Full, C::Reduced}, {C::Full, C::Full}};
constexpr Ends kFramingD[] = {{C::Reduced, C::None}, {C::Full, C::Reduced}, {C::Full, C::Reduced},
                              {C::Full, C::Reduced}, {C::Full, C::Reduced}};
// By live status: off, on.
constexpr Ends kReceiveLive[] = {{C::Full, C::None}, {C::None, C::None}};
constexpr Ends kFull[] = {{C::Full, C::Full}};

std::span<const Ends> TableOf(EpmsRule rule) {
    switch (rule) {
        case EpmsRule::FramingA: return kFramingA;
        case EpmsRule::FramingB: return kFramingB;
        case EpmsRule::FramingC: return kFramingC;
        case EpmsRule::FramingD: return kFramingD;
        case EpmsRule::ReceiveLive: return kReceiveLive;
        case EpmsRule::Full: break;
    }
    return kFull;
}

}  // namespace

EpmsCoverage EpmsCoverageOf(EpmsRule rule, unsigned value, int end) {
    const std::span<const Ends> table = TableOf(rule);
    // This table has a single row, so the value is dropped; a framing of 3 would otherwise run
    // past it and give None.
    if (rule == EpmsRule::Full) value = 0;
    if (value >= table.size() || end < 0 || end > 1) return C::None;
    return end == 0 ? table[value].near : table[value].far;
}

std::uint32_t EpmsMemberMask(std::uint32_t standardMask, EpmsCoverage coverage) {
    switch (coverage) {
        // For the near mask 0x10EF this leaves 0x00A4, bits 2, 5 and 7: Ses, Uas and Sesr.
        case C::Reduced: return standardMask & ~kEpmsReducedCleared;
        case C::Full: return standardMask;
        case C::None: break;
    }
    return 0;
}
