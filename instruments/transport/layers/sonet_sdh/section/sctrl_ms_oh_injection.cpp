/*
 * Settles at construction whether the overhead belongs to timeslot 1, then reports exactly one of
 * two facts, by which the overhead rules are selected.
 */
#include "instruments/transport/layers/sonet_sdh/section/sctrl_ms_oh_injection.h"

#include "instruments/transport/database/db_object.h"

SCtrlMsOhInjection::SCtrlMsOhInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& overhead)
    : LayerInjectionRules(rows, layer, overhead), first_(overhead.GetIdentifier().GetAttribute("timeslot") == "1") {}

std::uint32_t SCtrlMsOhInjection::GetFacts() {
    return LayerInjectionRules::GetFacts() | (first_ ? ms_tx::kFirst : ms_tx::kOther);
}
