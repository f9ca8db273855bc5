#pragma once
// The alarm summary of one layer of the test: its present and history alarm
// states and whether the layer takes part.
#include <cstdint>

#include "instruments/transport/database/alarm_state.h"
#include "instruments/transport/database/data_container.h"

class AlarmSummaryLayer : public DataContainer {
public:
    AlarmSummaryLayer() = default;
    explicit AlarmSummaryLayer(std::int32_t layer_id) : layer_id_(layer_id) {}
    AlarmSummaryLayer(const AlarmSummaryLayer&) = default;
    ~AlarmSummaryLayer() override = default;

    std::uint32_t GetBinarySize() const override { return 4; }
    DbStream& Deserialize(DbStream& stream) override;
    DbStream& Serialize(DbStream& stream) const override;
    // The states and the used flag alone, without the element and the layer.
    virtual DbStream& SerializeStates(DbStream& stream) const;
    virtual bool operator==(const AlarmSummaryLayer& other) const;
    virtual bool operator<(const AlarmSummaryLayer& other) const { return layer_id_ < other.layer_id_; }
    virtual AlarmSummaryLayer& operator=(const AlarmSummaryLayer& other);

    void SetInactive() { current_ = history_ = AlarmStateInactive; }
    void SetAbsent() { current_ = history_ = AlarmStateAbsent; }
    // A layer that leaves the test is inactive.
    void SetUsed(bool used);

    void SetCurrent(std::uint32_t state) { current_ = state; }
    void SetHistory(std::uint32_t state) { history_ = state; }
    std::int32_t GetLayerId() const { return layer_id_; }
    std::uint32_t GetCurrent() const { return current_; }
    std::uint32_t GetHistory() const { return history_; }
    bool IsUsed() const { return used_; }

private:
    std::int32_t layer_id_ = 0;
    std::uint32_t current_ = AlarmStateInactive;
    std::uint32_t history_ = AlarmStateAbsent;
    bool used_ = false;
};
