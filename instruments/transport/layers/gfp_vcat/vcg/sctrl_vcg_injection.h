#pragma once
// The transmit group's injection controller: it follows the group's
// members in every state of its record.
#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_group_injection.h"

class SCtrlVcgInjection : public SCtrlVcgGroupInjection {
public:
    SCtrlVcgInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
        : SCtrlVcgGroupInjection(rows, layer, record, Membership::InAnyState) {}
};
