#pragma once
// One record of the test event log: an alarm or counter that came or went,
// or an instant event such as the start of the measurement.
#include <cstdint>
#include <string>

#include "instruments/transport/database/data_container.h"

class LogEventContainer : public DataContainer {
public:
    // Record kinds (ELogRecordType).
    enum : std::uint32_t { ELogRecordTypeCounter = 0, ELogRecordTypeAlarm = 1, ELogRecordTypeInstant = 2 };
    // The binary record of a record with empty texts: what a list of them is
    // checked against before it is resized.
    static constexpr std::uint32_t kMinimumRecordBytes = 38;

    LogEventContainer() = default;
    // The default record; the argument is not used.
    explicit LogEventContainer(int) {}
    explicit LogEventContainer(DbStream& stream) { Deserialize(stream); }
    // One trailing "/" of source is removed.
    LogEventContainer(std::uint32_t identifier, std::uint32_t time, std::uint32_t type, std::string source,
                      std::string event, bool state, std::uint64_t count, double rate, std::uint32_t duration);
    LogEventContainer(const LogEventContainer&) = default;
    ~LogEventContainer() override = default;

    std::uint32_t GetBinarySize() const override;
    DbStream& Deserialize(DbStream& stream) override;
    DbStream& Serialize(DbStream& stream) const override;
    virtual bool operator==(const LogEventContainer& other) const;
    virtual bool operator<(const LogEventContainer& other) const { return identifier_ < other.identifier_; }
    virtual LogEventContainer& operator=(const LogEventContainer& other);
    // Same kind, source and event: the record that an arriving one ends.
    virtual bool IsSameEvent(const LogEventContainer& other) const;

    void SetIdentifier(std::uint32_t identifier) { identifier_ = identifier; }
    void SetState(bool state) { state_ = state; }
    void SetDuration(std::uint32_t duration) { duration_ = duration; }
    void SetRate(double rate) { rate_ = rate; }
    void SetCount(std::uint64_t count) { count_ = count; }
    void SetSource(std::string source);

    std::uint32_t GetIdentifier() const { return identifier_; }
    std::uint32_t GetTime() const { return time_; }
    std::uint32_t GetType() const { return type_; }
    const std::string& GetSource() const { return source_; }
    const std::string& GetEvent() const { return event_; }
    bool GetState() const { return state_; }
    std::uint64_t GetCount() const { return count_; }
    std::uint32_t GetDuration() const { return duration_; }
    double GetRate() const { return rate_; }

private:
    std::uint32_t identifier_ = 0;
    std::uint32_t time_ = 0;
    std::uint32_t type_ = ELogRecordTypeInstant;
    std::string source_;
    std::string event_;
    bool state_ = false;
    std::uint64_t count_ = 0;
    std::uint32_t duration_ = 0;
    double rate_ = 0.0;
};
