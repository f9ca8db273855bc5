#pragma once
// The hierarchical state machine of object and member states, as one table:
// each state has a parent, a code (none for the two super-states) and its
// own transitions, ordered flag -> target. A child asks its parent first;
// the parent's answer wins unless it is the parent itself.
//
// From the table a next-code table over the five codes and all 512 flag
// sets is built once; the walks read it.
#include <array>
#include <cstdint>

#include "instruments/transport/test_case/state/sctrl_condition.h"

enum class SCtrlStateId : std::uint8_t { Supported, Unsupported, Applicable, Unapplicable, ReadOnly, Editable, Pending };

class SCtrlState {
public:
    static constexpr std::uint32_t kNoCode = 0xFFFFFFFF;
    static constexpr std::uint32_t kCodes = 5;
    static constexpr int kStates = 7;

    struct Transition {
        SCtrlCondition::Flag flag;
        SCtrlStateId target;
    };

    virtual ~SCtrlState() = default;
    SCtrlState(const SCtrlState&) = delete;
    SCtrlState& operator=(const SCtrlState&) = delete;

    // The single instance of a state, made on first use (its parent first).
    static const SCtrlState& Get(SCtrlStateId id);
    // Codes other than 1 to 4 give UNSUPPORTED.
    static const SCtrlState& FromCode(std::uint32_t code);
    // How many state instances exist in the process.
    static int GetInstanceCount();
    // The code the walk reaches from `code` in one step under `flags`.
    static std::uint32_t NextCode(std::uint32_t code, std::uint16_t flags);

    struct WalkResult {
        std::uint32_t code;
        int changes;
    };
    static constexpr int kMaximumPasses = 5;
    // At most five passes from `code`; a pass whose candidate equals the
    // current code, or that `allowed` refuses, ends the walk untaken.
    template <class Allowed>
    static WalkResult Walk(std::uint32_t code, std::uint16_t flags, Allowed allowed) {
        // As FromCode maps it: codes other than 1 to 4 start UNSUPPORTED.
        WalkResult walk{code < kCodes ? code : 0, 0};
        for (int pass = 0; pass < kMaximumPasses; ++pass) {
            const std::uint32_t candidate = NextCode(walk.code, flags);
            if (candidate == walk.code || !allowed(candidate)) break;
            walk.code = candidate;
            ++walk.changes;
        }
        return walk;
    }

    virtual const SCtrlState* Next(const SCtrlCondition& condition) const;
    virtual void OnEnter() const {}
    virtual void OnExit() const {}

    // 0 for the super-states, as a state object maps to a code.
    std::uint32_t GetCode() const { return code_ == kNoCode ? 0 : code_; }
    const char* GetName() const { return name_; }
    const SCtrlState* GetParent() const { return parent_; }

private:
    struct Row;
    explicit SCtrlState(const Row& row);

    const char* name_;
    const SCtrlState* parent_;
    std::uint32_t code_;
    const Transition* transitions_;
    int transition_count_;
};
