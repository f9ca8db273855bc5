#pragma once
// The controller of the GFP global injection: the valid types as rows,
// and its own rules, the limits set at each reset and the automated rate's
// ceiling that follows the automated error type (0.1 for a correctable
// cHEC error, 0.01 for an uncorrectable one).
#include "instruments/transport/layers/common/layer_rules.h"

class DbGfpGlobalInjection;

class SCtrlGfpGlobalInjection : public LayerInjectionRules<SCtrlAppInjection> {
public:
    static constexpr double kMinimumRate = 9.9e-6;

    SCtrlGfpGlobalInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& record);

    // The types and limits, then the defaults, sent.
    void ResetAndUpdate() override;

protected:
    // The ceiling of the present automated type; sent when the rate moved onto it.
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    DbGfpGlobalInjection& injection_;
};
