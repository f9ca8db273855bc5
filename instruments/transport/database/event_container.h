#pragma once
// The code of a user event. It travels as the event operation itself, so its
// record is empty.
#include <cstdint>

#include "instruments/transport/database/data_container.h"

class EventContainer : public DataContainer {
public:
    EventContainer() = default;
    explicit EventContainer(std::uint8_t code) : code_(code) {}
    bool operator==(const EventContainer& other) const { return code_ == other.code_; }

    std::uint32_t GetBinarySize() const override { return 5; }
    DbStream& Deserialize(DbStream& stream) override { return stream; }
    DbStream& Serialize(DbStream& stream) const override { return stream; }

    void SetCode(std::uint8_t code) { code_ = code; }
    std::uint8_t GetCode() const { return code_; }

private:
    std::uint8_t code_ = 0;
};
