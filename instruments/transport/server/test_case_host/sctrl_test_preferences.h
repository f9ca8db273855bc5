#pragma once
// The preferences are read-only while the test monitors and editable
// otherwise; the STS-1 setting applies to a SONET test only; clearing the
// test brings the defaults back.
#include "instruments/transport/test_case/state/sctrl_config.h"

class DbTchAppParam;
class DbTestPreferences;
class DbTestState;

class SCtrlTestPreferences : public SCtrlConfig {
public:
    // Observes the record (type 1), the parameters and the test state (type 2).
    SCtrlTestPreferences(DbTestPreferences& preferences, DbTchAppParam& parameters, DbTestState& state);
    ~SCtrlTestPreferences() override;

    void Update(Subject* subject, Argument* argument) override;
    DbObject* GetDbObject() override;
    bool IsReady() override;
    bool IsApplicable() override { return true; }
    bool IsReadOnly() override { return Monitoring(); }
    bool IsEditable() override { return !Monitoring(); }
    void ResetAndUpdate();

private:
    bool Monitoring();

    DbTestPreferences& preferences_;
    DbTchAppParam& parameters_;
    DbTestState& state_;
};
