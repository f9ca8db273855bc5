#pragma once
// The controller of the regenerator section's injection: beside its rows,
// an SEF injection ended when the module reports it sent. Ready only with
// the module's feedback attached.
#include "instruments/transport/layers/common/layer_rules.h"

class DbRsInjection;
class DbRsInjectionFeedback;

class SCtrlRsInjection : public LayerInjectionRules<SCtrlAppInjection> {
public:
    SCtrlRsInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& injection,
                     DbRsInjectionFeedback& feedback);
    ~SCtrlRsInjection() override;

    // Attached to the test, then following the feedback: watched (type 2),
    // made visible to its owner and evaluated at once. Detached from the
    // test, then letting the feedback go.
    void AttachApplication(TestCaseHandler* test);
    void DetachApplication();

    bool IsReady() override;

protected:
    void TrackInjectionEvents(Subject* subject, Argument* argument) override;

private:
    void DetachFeedback();

    DbRsInjection& rs_;
    DbRsInjectionFeedback& feedback_;
    bool following_ = false;
};
