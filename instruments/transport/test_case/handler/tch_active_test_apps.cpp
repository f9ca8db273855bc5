#include "instruments/transport/test_case/handler/tch_active_test_apps.h"

#include <algorithm>

#include "instruments/transport/framework/application/apf_test_application.h"

void TchActiveTestApps::Remove(const ApfTestApplication* application) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry.second == application; });
    if (found != entries_.end()) entries_.erase(found);
}

bool TchActiveTestApps::Contains(std::uint32_t number) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return entry.second->GetIdentifier().GetNumber() == number;
    });
}
