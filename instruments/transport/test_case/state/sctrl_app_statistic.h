#pragma once
// The controller of a statistics object: pending while its results are not
// valid (and at every test start, which invalidates them), read-only once
// they are.
#include "instruments/transport/test_case/state/sctrl_app_base.h"
#include "instruments/transport/test_case/state/sctrl_statistic.h"

class DbBaseStatistic;
class DbTestInject;

class SCtrlAppStatistic : public SCtrlAppBase<SCtrlStatistic> {
public:
    SCtrlAppStatistic(DbBaseStatistic& statistic, DbAppParamBase& parameters, std::string name);

    // SetDefaults, then the states computed with the object as subject.
    // Skipped where it would change nothing: a copy already at its
    // defaults that tells no one but this controller, whose states stand
    // because it watches every input and the last update evaluated them.
    virtual void ResetDbObjects();
    void ResetObjects() override { ResetDbObjects(); }
    void Update(Subject* subject, Argument* argument) override;

    bool IsPending() override;
    bool IsPendingDone() override;

protected:
    Watch WatchedTestObjects() const override { return Watch::InjectionAndParameters; }
    // A test start invalidates the results.
    void BeforeUpdateState(Subject* subject, Argument* argument) override;
    bool ApplyMemberStates(Subject* subject, Argument* argument) override;
    // Whether every input of the states tells this controller when it
    // changes; a layer that reads more says no (the default).
    virtual bool WatchesEveryInput() const { return false; }
    // An input went away without an evaluation: the states no longer stand.
    void Unsettle() { evaluated_ = false; }

    DbBaseStatistic& statistic_;

private:
    bool StatesStandAtDefaults();

    // Whether the last update found the controller ready, and so computed
    // the states.
    bool evaluated_ = false;
    bool start_event_ = false;
    // While SetDefaults runs, and whether it told this controller.
    bool resetting_ = false;
    bool told_by_reset_ = false;
};
