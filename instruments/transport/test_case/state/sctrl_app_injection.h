#pragma once
// The controller of an injection object: editable while applicable, its
// members refined by the generation settings, and the manual-error members
// held read-only from a manual error until its source reports it done.
#include <cstdint>

#include "instruments/transport/database/db_change_flags.h"
#include "instruments/transport/test_case/state/sctrl_app_base.h"
#include "instruments/transport/test_case/state/sctrl_facts.h"
#include "instruments/transport/test_case/state/sctrl_inject.h"

class DbBaseInjection;

class SCtrlAppInjection : public SCtrlAppBase<SCtrlInject> {
public:
    // The facts the member rows of injection objects test.
    enum Fact : std::uint32_t {
        NoAlarmTypes = 1 << 0,
        NoManualTypes = 1 << 1,
        NoAutomatedTypes = 1 << 2,
        ManualErrorPending = 1 << 3,
        SingleAmount = 1 << 4,
        SameTypeAndAutomatedGeneration = 1 << 5,
        ContinuousMode = 1 << 6,
        AutomatedGeneration = 1 << 7,
        SameTypeAndPending = 1 << 8,
        AlarmGeneration = 1 << 9,
    };
    // The facts above; a class built on this one declares its own on them.
    static constexpr SCtrlFacts kFacts = SCtrlFacts::Of((AlarmGeneration << 1) - 1);

    SCtrlAppInjection(DbObject& injection, DbAppParamBase& parameters, std::string name);
    ~SCtrlAppInjection() override;

    // SetDefaults, the layer's extra objects, then sent. This controller is
    // not told where that changes nothing for it: a record already at its
    // defaults, with valid sets that stay, whose own notifications only this
    // controller watches, and whose states stand because it watches every
    // input and the last update evaluated them. Every other watcher is told.
    virtual void ResetAndUpdate();
    void ResetObjects() override { ResetAndUpdate(); }
    void Update(Subject* subject, Argument* argument) override;
    // The object that reports a manual error done with its event `code`; a
    // source already attached is let go first.
    virtual void AttachSource(DbObject* source, std::uint8_t code);
    virtual void DetachSource();

    bool IsManualErrorPending() const { return manual_error_pending_; }

protected:
    Watch WatchedTestObjects() const override { return Watch::Parameters; }
    bool ApplyMemberStates(Subject* subject, Argument* argument) override;
    virtual void TrackInjectionEvents(Subject* subject, Argument* argument);
    virtual void ResetExtraObjects() {}
    // Whether every input of the states tells this controller when it
    // changes; a layer that reads more says no (the default).
    virtual bool WatchesEveryInput() const { return false; }
    // A class that changes the record before the reset says what changed.
    void NoteResetChanges(DbChangeFlags changes) { reset_changes_ |= changes; }
    // An input went away without an evaluation: the states no longer stand.
    void Unsettle() { evaluated_ = false; }
    // The injection facts; a layer adds its own, declared on kFacts.
    std::uint32_t GetFacts() override;

private:
    // The object as an injection, or null; its type is looked up at the first
    // need, once the object is whole, since each update asks for the facts.
    DbBaseInjection* AsInjection();
    bool ResetChangesNothing();

    bool manual_error_pending_ = false;
    // Whether the last update computed the states of every member.
    bool evaluated_ = false;
    DbChangeFlags reset_changes_;
    bool injection_known_ = false;
    DbBaseInjection* injection_ = nullptr;
    DbObject* source_ = nullptr;
    std::uint8_t source_code_ = 0;
};
