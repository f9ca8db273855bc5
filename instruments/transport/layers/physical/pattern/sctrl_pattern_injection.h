#pragma once
// The controller of the pattern injection: its reset offers the LSS alarm
// and the bit error; while editable, a pattern carried as a GFP client
// (its parent at Mapping 45 under the GFP channel transmitter) offers no
// alarm and no automated error, at most one manual error, and the manual
// bit error only while the channel sends no client management frames.
#include <cstdint>

#include "instruments/transport/test_case/state/sctrl_app_injection.h"
#include "instruments/transport/layers/common/layer_rules.h"

class ApfTestApplication;
class DbBaseInjection;
class DbGfpSignalInjection;

class SCtrlPatternInjection final : public LayerInjectionRules<SCtrlAppInjection> {
public:
    SCtrlPatternInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& record);
    ~SCtrlPatternInjection() override;

    // A GFP client watches the channel transmitter's injection (observer
    // type 2); a parent at Mapping 45 whose own parent is no GFP channel
    // transmitter is traced and makes none.
    void AttachParentApplication(ApfTestApplication* parent);
    void DetachParentApplication();
    bool IsGfpClient() const { return gfp_ != nullptr; }

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    DbBaseInjection& injection_;
    DbGfpSignalInjection* gfp_ = nullptr;
};
