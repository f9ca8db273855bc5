/*
 * Constant tables turn a mapping code into the settings its signal allows, found by a linear scan
 * over a short row list. Several codes can share one signal, and what is returned refers to a
 * static object, so a caller may hold on to it.
 */
#include "instruments/transport/layers/physical/electrical/elec_conn_signals.h"

namespace {

// Values of ELineCoding, ETerminationMode and ELbo.
constexpr double kB8zsAmi[] = {0, 2}, kB8zs[] = {0}, kB3zs[] = {4}, kHdb3Ami[] = {1, 2}, kHdb3[] = {1}, kCmi[] = {3};
constexpr double kTermMon[] = {0, 1}, kTermMonBridge[] = {0, 1, 2};
// These are ELbo values, which have gaps: the DS1 list leaves out 0 (3.4 dB) and 8 (-12 dB).
constexpr double kDs1Lbos[] = {1, 2, 3, 4, 5, 6, 7, 9, 10}, kDs3Lbos[] = {8, 32, 38}, kStm1eLbos[] = {38};
constexpr std::uint8_t kLbo0 = 6, kLbo0To225 = 38;

using X = ElecConnExz;
constexpr ElecConnSignal kDs1{kB8zsAmi, kTermMonBridge, kDs1Lbos, kLbo0, X::Applicable, 0.12, 0.062};
constexpr ElecConnSignal kDs3{kB3zs, kTermMon, kDs3Lbos, kLbo0To225, X::Applicable, 0.25, 0.25};
// With no build-outs listed, the transmit controller makes Lbo unapplicable, though the default 6
// is still handed to it.
constexpr ElecConnSignal kE1{kHdb3Ami, kTermMonBridge, {}, kLbo0, X::Unapplicable, 0, 0};
constexpr ElecConnSignal kE3{kHdb3, kTermMon, {}, kLbo0, X::Unapplicable, 0, 0};
constexpr ElecConnSignal kE4{kCmi, kTermMon, {}, kLbo0, X::Unapplicable, 0, 0};
constexpr ElecConnSignal kStm1e{kCmi, kTermMon, kStm1eLbos, kLbo0To225, X::Unapplicable, 0, 0};
constexpr ElecConnSignal kStm0e{kB3zs, kTermMon, kDs3Lbos, kLbo0To225, X::Unapplicable, 0, 0};
constexpr ElecConnSignal kPlain{kB8zs, kTermMon, {}, kLbo0, X::Unchanged, 0, 0};

struct Row {
    std::uint32_t mapping;
    const ElecConnSignal& signal;
};
// Codes 49 and 52 share kStm1e, 50 and 51 share kStm0e.
constexpr Row kRows[] = {{39, kDs1},   {40, kDs3},   {41, kE1},    {43, kE3},    {44, kE4},
                         {49, kStm1e}, {52, kStm1e}, {50, kStm0e}, {51, kStm0e}};

}  // namespace

const ElecConnSignal& ElecConnSignalOf(std::uint32_t mapping) {
    for (const Row& row : kRows)
        if (row.mapping == mapping) return row.signal;
    return kPlain;
}
