#pragma once
// Reacts on this side to the test's start, stop and reset requests (the
// injection record's events 10 to 13). Here each passes the request to
// every active test application in key order; the server's processor
// replaces the hooks.
#include "instruments/transport/application/apf_processor.h"

class ApfTestApplication;
class DbTestInject;
class TchActiveTestApps;

class ProcessorTchTestInject : public ApfProcessor {
public:
    // Observes the record with type 4.
    ProcessorTchTestInject(DbTestInject& injection, TchActiveTestApps& applications);
    ~ProcessorTchTestInject() override;

    // Only an event of the record calls a hook; a plain update none.
    void Update(Subject* subject, Argument* argument) override;

    virtual void OnStart();
    virtual void OnStop();
    virtual void OnResetStatistics();
    virtual void OnResetHistory();

protected:
    DbTestInject& GetInjection() const { return injection_; }

private:
    void Forward(void (ApfTestApplication::*request)());

    DbTestInject& injection_;
    TchActiveTestApps& applications_;
    bool start_ = false;
    bool stop_ = false;
    bool reset_history_ = false;
    bool reset_statistics_ = false;
};
