#pragma once
// The state and alarmed seconds of one alarm.
#include <cstdint>

#include "instruments/transport/database/alarm_state.h"
#include "instruments/transport/database/data_container.h"

class AlarmContainer : public DataContainer {
public:
    AlarmContainer() = default;
    explicit AlarmContainer(std::uint32_t alarmed_seconds) : alarmed_seconds_(alarmed_seconds) {}
    AlarmContainer(const AlarmContainer& other) : DataContainer() { *this = other; }
    // Tracking stays the target's.
    AlarmContainer& operator=(const AlarmContainer& other);
    // The changed and tracking flags are not compared.
    bool operator==(const AlarmContainer& other) const;

    std::uint32_t GetBinarySize() const override { return 18; }
    DbStream& Deserialize(DbStream& stream) override;
    DbStream& Serialize(DbStream& stream) const override;

    void Set(std::uint32_t history, std::uint32_t current, std::uint32_t seconds);
    // One second of the alarm: forceAbsent ends it without counting.
    void UpdateSecond(std::uint32_t state, bool forceAbsent);
    void Reset();
    // Whether Reset would change nothing.
    bool IsReset() const { return alarmed_seconds_ == 0 && states_.IsReset(AlarmStateInactive); }
    void ResetToAbsent();
    void ClearCurrent() { states_.ClearCurrent(); }
    void ResetHistory() { states_.history = AlarmStateAbsent; }
    bool TestAndClearChanged() { return states_.TestAndClearChanged(); }
    bool IsTracking() const { return states_.tracking; }
    // An untracked alarm never marks itself changed nor counts in a summary.
    void SetTracking(bool tracking) { states_.tracking = tracking; }

    std::uint32_t GetHistoryState() const { return states_.history; }
    std::uint32_t GetCurrentState() const { return states_.current; }
    std::uint32_t GetAlarmedSeconds() const { return alarmed_seconds_; }

private:
    AlarmStates states_;
    std::uint32_t alarmed_seconds_ = 0;
};
