/*
 * Owns sub-applications by identifier and links them to the main application. Add takes the raw
 * pointer over at once, and a hook given to Broadcast reaches the registered units in registry
 * order.
 */
#include "instruments/transport/framework/application/apf_sub_app_factory.h"

#include "instruments/transport/framework/trace.h"

ApfSubAppFactory::~ApfSubAppFactory() {
    // Units die while their entries still stand, so a Find from a unit's destructor gets null for
    // one already gone.
    for (auto& [identifier, unit] : registry_) unit.reset();
    registry_.clear();
}

void ApfSubAppFactory::Add(ApfSubApplication* subApplication) {
    std::unique_ptr<ApfSubApplication> unit(subApplication);
    const ApfIdentifier& identifier = unit->GetIdentifier();
    // A duplicate is traced and destroyed on return, so the caller's pointer is then dangling; the
    // first unit stays.
    if (registry_.count(identifier)) {
        TraceError(" Application Identifier already used ... ");
        return;
    }
    auto placed = registry_.emplace(identifier, std::move(unit)).first;
    try {
        placed->second->SetMainApp(application_);
    } catch (...) {
        // Released, not deleted: when SetMainApp throws, the unit goes back to the caller and its
        // entry is removed.
        placed->second.release();
        registry_.erase(placed);
        throw;
    }
}

ApfSubApplication* ApfSubAppFactory::Find(const ApfIdentifier& identifier) const {
    const auto found = registry_.find(identifier);
    return found == registry_.end() ? nullptr : found->second.get();
}

void ApfSubAppFactory::Broadcast(void (ApfSubApplication::*hook)()) {
    for (auto& [identifier, unit] : registry_) ((*unit).*hook)();
}
