#pragma once
#include <cstdint>

// Values of EAlarmState, held in 32-bit fields.
enum : std::uint32_t {
    AlarmStateInactive = 0,
    AlarmStateAbsent = 1,
    AlarmStatePresent = 2,
};

// The current and history states of an alarm or error record, and whether
// the current state entered or left Present since that was last asked.
struct AlarmStates {
    void SetCurrent(std::uint32_t state) {
        if (tracking && state != current && (state == AlarmStatePresent || current == AlarmStatePresent))
            changed = true;
        current = state;
    }
    void Reset(std::uint32_t current_state) {
        history = AlarmStateAbsent;
        current = current_state;
        changed = false;
    }
    void ClearCurrent() {
        current = AlarmStateInactive;
        changed = false;
    }
    bool TestAndClearChanged() {
        const bool was = changed;
        changed = false;
        return was;
    }
    // Everything but tracking, which stays the target's.
    void CopyFrom(const AlarmStates& other) {
        history = other.history;
        current = other.current;
        changed = other.changed;
    }
    // As Reset(current_state) leaves them.
    bool IsReset(std::uint32_t current_state) const {
        return history == AlarmStateAbsent && current == current_state && !changed;
    }
    bool operator==(const AlarmStates& other) const { return history == other.history && current == other.current; }

    std::uint32_t history = AlarmStateAbsent;
    std::uint32_t current = AlarmStateInactive;
    bool changed = false;
    bool tracking = true;
};
