#pragma once
// What the application-level controllers of every family share: their own
// object and the application's parameters, the test they are attached to,
// the applicability rule, and the one update that computes the object's
// state, applies it to the members and lets the layer refine them.
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "instruments/transport/test_case/state/sctrl_member_rule.h"

class Argument;
class DbAppParamBase;
class DbObject;
class SCtrlStatistic;
class Subject;
class TestCaseHandler;

template <class Family>
class SCtrlAppBase : public Family {
public:
    // Watches its object (type 1) and the parameters (type 2).
    SCtrlAppBase(DbObject& object, DbAppParamBase& parameters, std::string name);
    // Lets go of everything it still watches.
    ~SCtrlAppBase() override;

    // Watches the test's objects and computes the states at once.
    void AttachApplication(TestCaseHandler* test);
    void DetachApplication();

    void Update(Subject* subject, Argument* argument) override;
    DbObject* GetDbObject() override { return &object_; }
    bool IsReady() override;
    // Never for a transmitter in a through-mode test; else Reserved.
    bool IsApplicable() override;

    // The layer's own member rows, run before its extra step.
    void AddMemberRules(std::span<const SCtrlMemberRule> rules);
    // What a layer does with this controller's objects when it is mounted.
    virtual void ResetObjects() = 0;

protected:
    enum class Watch { Parameters, InjectionAndParameters };

    virtual Watch WatchedTestObjects() const = 0;
    virtual void BeforeUpdateState(Subject*, Argument*) {}
    // The object's code from the family's condition, given to every member.
    virtual bool UpdateState(Subject* subject, Argument* argument);
    virtual bool ApplyMemberStates(Subject* subject, Argument* argument) = 0;
    virtual void TrackEvents(Subject*, Argument*) {}
    virtual bool UpdateExtraMemberStates(Subject*, Argument*) { return false; }
    // The rows under the controller's facts.
    virtual bool UpdateMemberStates(Subject* subject, Argument* argument);
    virtual std::uint32_t GetFacts() { return 0; }

    // The update of a controller known to be ready.
    void UpdateReady(Subject* subject, Argument* argument);
    // Every member at the object's code; true when one changed.
    bool ApplyObjectStateToMembers();
    // The running status of the attached test; false without one.
    bool IsTestRunning() const;

    // Statistics give their members states whoever watches, and are ready
    // only with the test's injection object; injection and configuration
    // hooks run only while someone watches. Asked at every update, so
    // known when compiled.
    static constexpr bool kStatistics = std::is_same_v<Family, SCtrlStatistic>;

    DbObject& object_;
    DbAppParamBase& parameters_;
    TestCaseHandler* test_ = nullptr;

private:
    std::vector<Subject*> watched_;
    std::vector<SCtrlBoundRule> rules_;
};
