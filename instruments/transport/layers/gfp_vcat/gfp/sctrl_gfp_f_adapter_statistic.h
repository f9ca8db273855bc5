#pragma once
// The controller of a GFP-F adapter's statistics in either direction: it
// evaluates nothing until a client layer is attached below the adapter,
// and the statistics are unsupported while that client is a test pattern
// (the adapter then makes its own packets).
#include "instruments/transport/layers/common/layer_rules.h"

class SCtrlGfpFAdapterStatistic : public LayerStatisticRules<SCtrlAppStatistic> {
public:
    using LayerStatisticRules::LayerStatisticRules;

    // Stored, marked attached; evaluated at once.
    void SetClient(bool pattern) {
        pattern_ = pattern;
        client_ = true;
        Update(nullptr, nullptr);
    }
    // Both cleared, nothing evaluated.
    void ClearClient() { pattern_ = client_ = false; }

    bool IsReady() override { return client_ && LayerStatisticRules::IsReady(); }
    bool IsSupported() override { return !pattern_; }

private:
    bool pattern_ = false;
    bool client_ = false;
};

using SCtrlGfpFAdapterStatisticRx = SCtrlGfpFAdapterStatistic;
