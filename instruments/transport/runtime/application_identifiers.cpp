/*
 * Turns the constant identifier table into objects that live as long as the process, so references
 * to them stay valid. Lookup uses the number as an index, and the row after the module's own
 * serves as the default.
 */
#include "instruments/transport/runtime/application_identifiers.h"

#include <vector>

namespace {

ApfIdentifier make(const ApplicationIdentifierEntry& entry) { return {entry.name, entry.number, entry.instance}; }

// Built once, on first use, and kept for the life of the process.
const std::vector<ApfIdentifier>& identifiers() {
    // Allocated and never deleted, so that destructors of other static objects can still use it at
    // exit.
    static const std::vector<ApfIdentifier>* all = [] {
        auto* list = new std::vector<ApfIdentifier>;
        list->reserve(kModuleApplicationCount);
        for (std::size_t i = 0; i < kModuleApplicationCount; ++i) list->push_back(make(kApplicationIdentifierTable[i]));
        return list;
    }();
    return *all;
}

}  // namespace

// Indexing by number is right only while row i carries number i; a gap or swap in the table stops
// the build.
static_assert(
    [] {
        for (std::size_t i = 0; i < kModuleApplicationCount; ++i)
            if (kApplicationIdentifierTable[i].number != i) return false;
        return kApplicationIdentifierTable[kModuleApplicationCount].number == kDefaultApplicationNumber;
    }(),
    "the module's numbers run from 0 without gaps, then DefaultId");

const ApfIdentifier& DefaultApplicationIdentifier() {
    static const ApfIdentifier* identifier =
        new ApfIdentifier(make(kApplicationIdentifierTable[kModuleApplicationCount]));
    return *identifier;
}

const ApfIdentifier& GlobalApplicationIdentifier(std::uint8_t number) {
    const auto& all = identifiers();
    return number < all.size() ? all[number] : DefaultApplicationIdentifier();
}
