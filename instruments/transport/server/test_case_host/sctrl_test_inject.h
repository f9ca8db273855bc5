#pragma once
// The test's start and stop requests apply only while a test is mounted
// (test states 3 to 7).
#include "instruments/transport/test_case/state/sctrl_inject.h"

class DbTestInject;
class DbTestState;

class SCtrlTestInject : public SCtrlInject {
public:
    // Observes the test state with type 1: nothing changes before it does.
    SCtrlTestInject(DbTestInject& injection, DbTestState& state);
    ~SCtrlTestInject() override;

    void Update(Subject* subject, Argument* argument) override;
    DbObject* GetDbObject() override;
    bool IsReady() override { return true; }
    bool IsApplicable() override;
    // Defaults, sent.
    void ResetToDefaults();

private:
    DbTestInject& injection_;
    DbTestState& state_;
};
