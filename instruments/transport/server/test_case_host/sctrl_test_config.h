#pragma once
// Which members of the test configuration a client may edit, from the
// test case handler parameters and the test state; resets the record when
// the test is cleared and forces loop timing in through mode.
#include "instruments/transport/test_case/state/sctrl_config.h"

class DbDataBase;
class DbTchAppParam;
class DbTestConfig;
class DbTestState;

class SCtrlTestConfig : public SCtrlConfig {
public:
    // Observes the record with type 1, the parameters and the state with type 2.
    SCtrlTestConfig(DbTestConfig& configuration, DbTchAppParam& parameters, DbTestState& state);
    ~SCtrlTestConfig() override;

    void Update(Subject* subject, Argument* argument) override;
    DbObject* GetDbObject() override;
    // While the parameters have an owner.
    bool IsReady() override;
    bool IsApplicable() override { return true; }
    bool IsEditable() override { return true; }

private:
    // The member's state under Editable or ReadOnly; true when it changed.
    bool EvaluateMember(DbDataBase& member, bool editable);

    DbTestConfig& configuration_;
    DbTchAppParam& parameters_;
    DbTestState& state_;
};
