#include "instruments/transport/test_case/handler/tch_active_test_apps.h"

#include <algorithm>

#include "instruments/transport/framework/application/apf_test_application.h"

void TchActiveTestApps::Insert(ApfTestApplication* application, std::uint16_t key) {
    entries_.emplace(key, application);
    ++numbers_[application->GetIdentifier().GetNumber()];
}

void TchActiveTestApps::Remove(const ApfTestApplication* application) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry.second == application; });
    if (found == entries_.end()) return;
    const auto count = numbers_.find(found->second->GetIdentifier().GetNumber());
    if (count != numbers_.end() && --count->second == 0) numbers_.erase(count);
    entries_.erase(found);
}

bool TchActiveTestApps::Contains(std::uint32_t number) const { return numbers_.contains(number); }
