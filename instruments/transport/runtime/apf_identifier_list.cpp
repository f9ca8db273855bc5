/*
 * Fills one map from name to 8-bit number and one from number to identifier, and answers a failed
 * lookup with the default application's values.
 */
#include "instruments/transport/runtime/apf_identifier_list.h"

#include "instruments/transport/runtime/application_identifiers.h"

void ApfIdentifierList::Add(const ApfIdentifier& identifier) {
    // Only the low 8 bits count: 0x105 is stored as 5, and is ignored in by_number_ if 5 is taken.
    const auto number = static_cast<std::uint8_t>(identifier.GetNumber() & 0xFFu);
    by_name_.emplace(identifier.GetName(), number);
    by_number_.emplace(number, identifier);
}

std::uint8_t ApfIdentifierList::GetNumber(const ApfIdentifier& identifier) const {
    const auto found = by_name_.find(identifier.GetName());
    return found != by_name_.end() ? found->second : kDefaultApplicationNumber;
}

const ApfIdentifier& ApfIdentifierList::GetIdentifier(std::uint8_t number) const {
    const auto found = by_number_.find(number);
    return found != by_number_.end() ? found->second : DefaultApplicationIdentifier();
}
