/*
 * Fills one timeslot's overhead bytes at reset, computing J0/Z0 from the timeslot number and the
 * line standard, and reports whether the trace currently holds J0.
 */
#include "instruments/transport/layers/sonet_sdh/section/sctrl_rs_oh_injection.h"

#include <string>

#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_oh_injection.h"

namespace {

constexpr std::uint8_t kStandardSdh = 3;
constexpr std::uint8_t kNoStmIdentifier = 0xCC;

}  // namespace

SCtrlRsOhInjection::SCtrlRsOhInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& overhead)
    : LayerInjectionRules(rows, layer, overhead), overhead_(static_cast<DbRsOhInjection&>(overhead)),
      injection_(static_cast<DbRsInjection&>(layer.records.At(rows.observed[0]))),
      timeslot_(std::stoi(overhead.GetIdentifier().GetAttribute("timeslot"))) {}

std::uint8_t SCtrlRsOhInjection::J0Z0Of(int timeslot, std::uint8_t standard) {
    if (standard != kStandardSdh) return static_cast<std::uint8_t>(timeslot);
    // Timeslot 4 leaves no remainder and gives 4 / 3 + 1 = 2, the second STM-1; timeslots 5 and 6
    // leave 1 and 2 and get 0xCC.
    return (timeslot - 1) % 3 == 0 ? static_cast<std::uint8_t>(timeslot / 3 + 1) : kNoStmIdentifier;
}

void SCtrlRsOhInjection::ResetAndUpdate() {
    overhead_.WriteDefaultOhBytes();
    // Set after the defaults, so that the computed value stands, and before the base reset.
    overhead_.OhByte(DbRsOhInjection::kJ0Z0).Set(J0Z0Of(timeslot_, parameters_.GetStandard()));
    LayerInjectionRules::ResetAndUpdate();
}

std::uint32_t SCtrlRsOhInjection::GetFacts() {
    // Exactly one of the two facts is reported, so the two J0/Z0 rules cannot apply together.
    const bool trace_owns_j0 = timeslot_ == 1 && injection_.TraceStatus().GetValue();
    return LayerInjectionRules::GetFacts() | (trace_owns_j0 ? rs_tx::kTraceOwnsJ0 : rs_tx::kJ0Free);
}
