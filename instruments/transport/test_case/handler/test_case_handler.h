#pragma once
// The test as a whole, as far as the framework and the layer controllers
// reach it: its injection record, its parameters, the test log and the
// power restoration that watches the objects of every joined application.
// The server's handler completes it.
#include <memory>

#include "instruments/transport/framework/application/apf_test_application.h"

class DbTchAppParam;
class DbTestInject;
class LogEventContainer;
class Subject;

class TestCaseHandler : public ApfTestApplication {
public:
    explicit TestCaseHandler(const ApfIdentifier& identifier);
    ~TestCaseHandler() override;

    // The parameters "AppParam" and the record "Injection", registered.
    void CreateDbObjects() override;
    void DestroyDbObjects() override;

    virtual DbTestInject* GetInjection() const { return injection_.get(); }
    virtual DbTchAppParam* GetTchAppParam() const;
    virtual void LogEvent(LogEventContainer& event) = 0;
    virtual void AttachToPowerRestoration(Subject*) {}
    virtual void DetachFromPowerRestoration(Subject*) {}
    // What drives the module's time synchroniser; none here.
    virtual Subject* GetTimeSyncSubject() const { return nullptr; }

private:
    std::unique_ptr<DbTestInject> injection_;
};
