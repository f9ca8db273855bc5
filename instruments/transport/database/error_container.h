#pragma once
// The count, errored seconds and rate of one error, with the count and rate
// that the last record read replaced.
#include <cstdint>

#include "instruments/transport/database/alarm_state.h"
#include "instruments/transport/database/data_container.h"

class ErrorContainer : public DataContainer {
public:
    ErrorContainer() = default;
    // Every count, the seconds and both rates start at n.
    explicit ErrorContainer(std::uint32_t n);
    ErrorContainer(const ErrorContainer& other) : DataContainer() { *this = other; }
    // Copies every field but tracking.
    ErrorContainer& operator=(const ErrorContainer& other);
    // Count, seconds, rate and both states; a NaN rate is never equal.
    bool operator==(const ErrorContainer& other) const;

    std::uint32_t GetBinarySize() const override { return 74; }
    DbStream& Deserialize(DbStream& stream) override;
    DbStream& Serialize(DbStream& stream) const override;

    void Reset();
    // Whether Reset would change nothing.
    bool IsReset() const;
    void ResetToAbsent();
    void ClearCurrent() { states_.ClearCurrent(); }
    void ResetHistory() { states_.history = AlarmStateAbsent; }
    bool TestAndClearChanged() { return states_.TestAndClearChanged(); }
    bool IsTracking() const { return states_.tracking; }
    // An untracked error never counts towards the summary alarm.
    void SetTracking(bool tracking) { states_.tracking = tracking; }

    std::uint32_t GetHistoryState() const { return states_.history; }
    std::uint32_t GetCurrentState() const { return states_.current; }
    std::uint64_t GetCount() const { return count_; }
    std::uint64_t GetSecondCount() const { return previous_count_; }
    std::uint32_t GetErroredSeconds() const { return errored_seconds_; }
    double GetRate() const { return rate_; }
    double GetSecondRate() const { return previous_rate_; }

private:
    void ZeroCounts();

    AlarmStates states_;
    std::uint64_t count_ = 0;
    std::uint64_t previous_count_ = 0;
    std::uint32_t errored_seconds_ = 0;
    double rate_ = 0.0;
    double previous_rate_ = 0.0;
    // Kept with the record for its readers elsewhere; never streamed or compared.
    std::uint64_t further_[3] = {0, 0, 0};
};
