/*
 * Keeps units in an ordered map that owns them and a name index that points into it, so entries
 * enter the map first and leave the index first.
 */
#include "instruments/transport/application/apf_sub_app_factory.h"

#include "instruments/transport/runtime/trace.h"

ApfSubAppFactory::~ApfSubAppFactory() {
    // Each unit goes while both maps still stand, so a Find from its destructor gets null for it
    // and still finds later units.
    for (auto& [identifier, unit] : registry_) unit.reset();
    by_name_.clear();
    registry_.clear();
}

void ApfSubAppFactory::Add(ApfSubApplication* subApplication) {
    std::unique_ptr<ApfSubApplication> unit(subApplication);
    const ApfIdentifier& identifier = unit->GetIdentifier();
    if (registry_.count(identifier)) {
        TraceError(" Application Identifier already used ... ");
        return;
    }
    auto placed = registry_.emplace(identifier, std::move(unit)).first;
    by_name_.emplace(placed->first.GetName(), &placed->second);
    try {
        placed->second->SetMainApp(application_);
    } catch (...) {
        by_name_.erase(placed->first.GetName());
        // The unit belongs to another application, so it is let go, not deleted.
        placed->second.release();
        registry_.erase(placed);
        throw;
    }
}

ApfSubApplication* ApfSubAppFactory::Find(const ApfIdentifier& identifier) const {
    const auto found = by_name_.find(identifier.GetName());
    return found == by_name_.end() ? nullptr : found->second->get();
}

void ApfSubAppFactory::Broadcast(void (ApfSubApplication::*hook)()) {
    for (auto& [identifier, unit] : registry_) ((*unit).*hook)();
}
