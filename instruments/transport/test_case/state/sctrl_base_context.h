#pragma once
// The base of every state controller: an observer that turns what it sees
// into a condition and walks the state machine with it.
#include <array>
#include <cstdint>
#include <string>

#include "instruments/transport/test_case/state/sctrl_condition.h"
#include "instruments/transport/runtime/observer.h"

class DbObject;

class SCtrlBaseContext : public Observer {
public:
    // Where the walk ends from each code under each flag set, bounded by one
    // object code (or by none): the walk and the allowed candidates folded
    // into a table built once, so that a member costs one read.
    class Outcomes {
    public:
        std::uint32_t operator()(std::uint32_t code, std::uint16_t flags) const {
            return (*table_)[code < kCodes ? code : 0][flags & (SCtrlCondition::kFlagSets - 1)];
        }

    private:
        friend class SCtrlBaseContext;
        static constexpr std::uint32_t kCodes = 5;
        using Table = std::array<std::array<std::uint8_t, SCtrlCondition::kFlagSets>, kCodes>;
        explicit Outcomes(const Table& table) : table_(&table) {}
        const Table* table_;
    };
    // The walk of EvaluateState under an object of code `objectCode`; a code
    // above 4 bounds nothing.
    static Outcomes BoundedBy(std::uint32_t objectCode) {
        static const Tables& tables = BuildTables();
        return Outcomes(tables[objectCode < Outcomes::kCodes ? objectCode : Outcomes::kCodes]);
    }
    // The walk of ForceState.
    static Outcomes Unbounded() { return BoundedBy(Outcomes::kCodes); }
    // Whether an object of code `objectCode` lets a member walk to `candidate`.
    static bool IsAllowedUnder(std::uint32_t objectCode, std::uint32_t candidate);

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
    // One table per object code, then one without a bound.
    using Tables = std::array<Outcomes::Table, Outcomes::kCodes + 1>;
    static const Tables& BuildTables();

    std::string name_;
};
