#pragma once
// The product rules of a module: its inventory turned into yes-or-no answers.
#include <cstdint>

class ModInvInterpretor {
public:
    virtual ~ModInvInterpretor() = default;
    virtual bool ValidateProductRule(std::uint32_t rule) = 0;
    // Rate codes: 0 STM-1, 1 STM-4, 2 STM-16.
    virtual bool IsRateSupported(const std::uint32_t& rate) = 0;
};
