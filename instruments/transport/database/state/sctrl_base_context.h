#pragma once
// The base of every state controller: an observer that turns what it sees
// into a condition and walks the state machine with it.
#include <cstdint>
#include <string>

#include "instruments/transport/database/state/sctrl_condition.h"
#include "instruments/transport/framework/observer.h"

class DbObject;

class SCtrlBaseContext : public Observer {
public:
    explicit SCtrlBaseContext(std::string name) : name_(std::move(name)) {}

    // A member's code under the condition, bounded by the object's own
    // code; nothing changes.
    virtual std::uint32_t EvaluateState(std::uint32_t code, const SCtrlCondition& condition);
    // The code under the condition without a bound, given to every member
    // of the object; `membersChanged` says whether any member's code moved.
    // The object's own code is the caller's to set.
    virtual std::uint32_t ForceState(std::uint32_t code, const SCtrlCondition& condition,
                                     bool* membersChanged = nullptr);
    virtual DbObject* GetDbObject() = 0;
    virtual bool IsReady() = 0;

    bool IsTransitionAllowed(std::uint32_t candidate);
    const std::string& GetName() const { return name_; }

private:
    std::string name_;
};
