#pragma once
// The argument of a database notification: a code, and whether it is a user
// event (sent as 100 + its code).
#include <cstdint>

#include "instruments/transport/runtime/argument.h"

class DbArgument : public Argument {
public:
    explicit DbArgument(std::uint8_t code)
        : code_(code >= 100 ? static_cast<std::uint8_t>(code - 100) : code), is_event_(code >= 100) {}

    std::uint8_t GetCode() const { return code_; }
    bool IsEvent() const { return is_event_; }

private:
    std::uint8_t code_;
    bool is_event_;
};
