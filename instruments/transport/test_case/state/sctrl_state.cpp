/*
 * Holds the state machine as a table of seven rows and answers which state follows under a set of
 * flags. Get turns rows into linked instances, Next lets the ancestors of a state decide before
 * the state itself, and NextCode keeps the outcome for each code and flag set, so that a later
 * step is one lookup.
 */
#include "instruments/transport/test_case/state/sctrl_state.h"

#include <atomic>

#include "instruments/transport/database/db_data_base.h"

struct SCtrlState::Row {
    const char* name;
    int parent;  // index into the rows, or -1
    std::uint32_t code;
    std::array<Transition, 2> transitions;
    int transition_count;
};

namespace {

using Id = SCtrlStateId;
using Flag = SCtrlCondition::Flag;

std::atomic<int> instance_count{0};

constexpr int Index(Id id) { return static_cast<int>(id); }

}  // namespace

// Fills a row's unused second transition.
constexpr SCtrlState::Transition kNone{Flag::Supported, Id::Supported};

// Points into the row's transitions instead of copying them, so the row must outlive the instance;
// Get passes rows with static storage.
SCtrlState::SCtrlState(const Row& row)
    : name_(row.name),
      parent_(row.parent < 0 ? nullptr : &Get(static_cast<Id>(row.parent))),
      code_(row.code),
      transitions_(row.transitions.data()),
      transition_count_(row.transition_count) {
    ++instance_count;
}

const SCtrlState& SCtrlState::Get(SCtrlStateId id) {
    // In the order of SCtrlStateId.
    static const Row rows[kStates] = {
        {"SCtrlSupported", -1, kNoCode, {{{Flag::Unsupported, Id::Unsupported}, kNone}}, 1},
        {"SCtrlUnsupported", -1, ObjectStateUnsupported, {{{Flag::Supported, Id::Unapplicable}, kNone}}, 1},
        {"SCtrlApplicable", Index(Id::Supported), kNoCode, {{{Flag::Unapplicable, Id::Unapplicable}, kNone}}, 1},
        {"SCtrlUnapplicable", Index(Id::Supported), ObjectStateUnapplicable,
         {{{Flag::ApplicableEditable, Id::Editable}, {Flag::ApplicablePending, Id::Pending}}}, 2},
        {"SCtrlReadOnly", Index(Id::Applicable), ObjectStateReadOnly,
         {{{Flag::Editable, Id::Editable}, {Flag::Pending, Id::Pending}}}, 2},
        {"SCtrlEditable", Index(Id::Applicable), ObjectStateEditable, {{{Flag::ReadOnly, Id::ReadOnly}, kNone}}, 1},
        {"SCtrlPending", Index(Id::Applicable), ObjectStatePending, {{{Flag::PendingDone, Id::ReadOnly}, kNone}}, 1},
    };
    // Each instance is made once, on first use; a child's constructor asks
    // for its parent first.
    static const SCtrlState* instances[kStates] = {};
    const int index = Index(id);
    // The constructor re-enters Get for the parent, which ends at a row whose parent is -1.
    // Instances are not deleted, so references to them stay valid.
    if (!instances[index]) instances[index] = new SCtrlState(rows[index]);
    return *instances[index];
}

int SCtrlState::GetInstanceCount() { return instance_count; }

const SCtrlState& SCtrlState::FromCode(std::uint32_t code) {
    switch (code) {
        case ObjectStateUnapplicable: return Get(Id::Unapplicable);
        case ObjectStateReadOnly: return Get(Id::ReadOnly);
        case ObjectStateEditable: return Get(Id::Editable);
        case ObjectStatePending: return Get(Id::Pending);
        default: return Get(Id::Unsupported);
    }
}

// From ReadOnly with only Unapplicable set, Applicable first asks Supported, which stays put, then
// takes its own transition to Unapplicable; as that is not Applicable itself, ReadOnly's
// transitions are not tried. Among a state's own transitions the first match wins: ReadOnly with
// Editable and Pending set goes to Editable.
const SCtrlState* SCtrlState::Next(const SCtrlCondition& condition) const {
    if (parent_) {
        const SCtrlState* answer = parent_->Next(condition);
        if (answer != parent_) return answer;
    }
    for (int i = 0; i < transition_count_; ++i)
        if (condition.Has(transitions_[i].flag)) return &Get(transitions_[i].target);
    return this;
}

// A code outside the table is read as row 0 and flag bits above the nine are dropped, so both
// indexes stay in range.
std::uint32_t SCtrlState::NextCode(std::uint32_t code, std::uint16_t flags) {
    using Table = std::array<std::array<std::uint8_t, SCtrlCondition::kFlagSets>, kCodes>;
    static const Table table = [] {
        Table built{};
        for (std::uint32_t from = 0; from < kCodes; ++from)
            for (unsigned set = 0; set < SCtrlCondition::kFlagSets; ++set)
                built[from][set] = static_cast<std::uint8_t>(
                    FromCode(from).Next(SCtrlCondition(static_cast<std::uint16_t>(set)))->GetCode());
        return built;
    }();
    return table[code < kCodes ? code : 0][flags & (SCtrlCondition::kFlagSets - 1)];
}
