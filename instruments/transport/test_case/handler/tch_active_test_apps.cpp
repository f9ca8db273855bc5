/*
 * Keeps the ordered entries, the count for each identifier number and the bits for numbers below
 * kFew in step. Insert and Remove change them together, since Contains never looks at the entries
 * themselves.
 */
#include "instruments/transport/test_case/handler/tch_active_test_apps.h"

#include <algorithm>

#include "instruments/transport/test_case/handler/apf_test_application.h"

void TchActiveTestApps::Insert(ApfTestApplication* application, std::uint16_t key) {
    entries_.emplace(key, application);
    const std::uint32_t number = application->GetIdentifier().GetNumber();
    ++numbers_[number];
    if (number < kFew) few_.set(number);
}

void TchActiveTestApps::Remove(const ApfTestApplication* application) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry.second == application; });
    if (found == entries_.end()) return;
    const std::uint32_t number = found->second->GetIdentifier().GetNumber();
    const auto count = numbers_.find(number);
    // The number is forgotten only with its last entry: a count of 2 drops to 1 and Contains stays
    // true.
    if (count != numbers_.end() && --count->second == 0) {
        numbers_.erase(count);
        if (number < kFew) few_.reset(number);
    }
    entries_.erase(found);
}
