#pragma once
// The controller of a GFP-F adapter's statistics in either direction: it
// evaluates nothing until a client layer is attached below the adapter,
// and the statistics are unsupported while that client is a test pattern.
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_adapter_client_rules.h"

class SCtrlGfpFAdapterStatistic : public GfpAdapterClientRules<LayerStatisticRules<SCtrlAppStatistic>> {
public:
    using GfpAdapterClientRules::GfpAdapterClientRules;

    bool IsSupported() override { return !IsPatternClient(); }
};

using SCtrlGfpFAdapterStatisticRx = SCtrlGfpFAdapterStatistic;
using SCtrlGfpFAdapterStatisticTx = SCtrlGfpFAdapterStatistic;
