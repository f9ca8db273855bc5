#pragma once
// Translates application identifiers between names and 8-bit numbers. The
// first entry for a name, and the first for a number, stays.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "instruments/transport/runtime/apf_identifier.h"

class ApfIdentifierList {
public:
    virtual ~ApfIdentifierList() = default;

    void Add(const ApfIdentifier& identifier);
    // 0xFF (the number of "DefaultId") for a name not in the list.
    std::uint8_t GetNumber(const ApfIdentifier& identifier) const;
    // The global "DefaultId" identifier for a number not in the list.
    const ApfIdentifier& GetIdentifier(std::uint8_t number) const;

private:
    std::map<std::uint8_t, ApfIdentifier> by_number_;
    // Identifiers are one key by name alone; hashed, as the tree asks for
    // numbers by name at each entry it makes.
    std::unordered_map<std::string, std::uint8_t> by_name_;
};
