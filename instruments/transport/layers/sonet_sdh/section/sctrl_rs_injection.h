#pragma once
// The controller of the regenerator section's injection: the traces and
// their format editable only while the trace is on, the automated error
// rate capped by the line's B1 rate, and an SEF injection ended when the
// module reports it sent. Ready only with the module's feedback attached.
#include "instruments/transport/database/state/sctrl_app_injection.h"

class DbRsInjection;
class DbRsInjectionFeedback;

class SCtrlRsInjection : public SCtrlAppInjection {
public:
    SCtrlRsInjection(DbRsInjection& injection, DbAppParamBase& parameters);
    ~SCtrlRsInjection() override;

    // Watched (type 2) and made visible to its owner; evaluated at once.
    void AttachFeedback(DbRsInjectionFeedback* feedback);
    void DetachFeedback();

    bool IsReady() override;
    // The valid formats and types, then the defaults, sent.
    void ResetAndUpdate() override;

protected:
    void TrackInjectionEvents(Subject* subject, Argument* argument) override;
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;
    std::uint32_t GetFacts() override;

private:
    DbRsInjection& rs_;
    DbRsInjectionFeedback* feedback_ = nullptr;
};
