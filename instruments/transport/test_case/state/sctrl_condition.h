#pragma once
// The nine facts a controller hands to the state machine; each enables one
// transition. A setter only ever sets its flag.
#include <cstdint>

class SCtrlCondition {
public:
    enum Flag : std::uint16_t {
        Supported = 1 << 0,
        Unsupported = 1 << 1,
        ApplicableEditable = 1 << 2,
        ApplicablePending = 1 << 3,
        Unapplicable = 1 << 4,
        Editable = 1 << 5,
        ReadOnly = 1 << 6,
        PendingDone = 1 << 7,
        Pending = 1 << 8,
    };
    static constexpr unsigned kFlagSets = 1u << 9;

    SCtrlCondition() = default;
    explicit SCtrlCondition(std::uint16_t flags) : flags_(flags & (kFlagSets - 1)) {}
    virtual ~SCtrlCondition() = default;
    SCtrlCondition(const SCtrlCondition&) = default;
    SCtrlCondition& operator=(const SCtrlCondition&) = default;

    void SetSupported() { flags_ |= Supported; }
    void SetUnsupported() { flags_ |= Unsupported; }
    void SetApplicableEditable() { flags_ |= ApplicableEditable; }
    void SetApplicablePending() { flags_ |= ApplicablePending; }
    void SetUnapplicable() { flags_ |= Unapplicable; }
    void SetEditable() { flags_ |= Editable; }
    void SetReadOnly() { flags_ |= ReadOnly; }
    void SetPendingDone() { flags_ |= PendingDone; }
    void SetPending() { flags_ |= Pending; }
    // Sets the flag when `on`.
    void Set(Flag flag, bool on) {
        if (on) flags_ |= flag;
    }

    // What every family builds from its answers: Supported or Unsupported,
    // the family's applicable flag or Unapplicable, then one flag for each
    // of its two further answers that holds.
    void SetFromAnswers(bool supported, bool applicable, Flag applicableFlag, bool third, Flag thirdFlag, bool fourth,
                        Flag fourthFlag) {
        Set(supported ? Supported : Unsupported, true);
        Set(applicable ? applicableFlag : Unapplicable, true);
        Set(thirdFlag, third);
        Set(fourthFlag, fourth);
    }

    bool Has(Flag flag) const { return (flags_ & flag) != 0; }
    std::uint16_t GetFlags() const { return flags_; }

private:
    std::uint16_t flags_ = 0;
};
