/*
 * Keeps resources and functionalities in two tables by id and answers queries and reservations
 * from them. Initialize() has the derived class fill the tables and then registers with the
 * inventory; each notification refreshes the supply currents and evaluates every resource again.
 * Reservations go through the functionality, which works on its resources, and observers are
 * notified after a change. Shutdown() or the destructor ends the observation and frees the items.
 */
#include "instruments/transport/link/inventory/processor_mod_inv_resource_manager.h"

#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "instruments/transport/link/inventory/functionality_item.h"
#include "instruments/transport/link/inventory/resource_item.h"

namespace {

// The map owns what it is given, so items have to come from new. After a duplicate id the caller's
// pointer is dangling and must not be used again.
template <class Item>
void Insert(std::map<std::uint32_t, Item*>& items, std::uint32_t id, Item* item) {
    if (!items.emplace(id, item).second) delete item;
}

template <class Item>
Item* Lookup(const std::map<std::uint32_t, Item*>& items, std::uint32_t id) {
    const auto found = items.find(id);
    return found == items.end() ? nullptr : found->second;
}

template <class Item>
void DeleteAll(std::map<std::uint32_t, Item*>& items) {
    for (auto& [id, item] : items) delete item;
    items.clear();
}

}  // namespace

ProcessorModInvResourceManager::~ProcessorModInvResourceManager() {
    // Unregistering comes before the deletion so that no notification reaches freed resources.
    // After Shutdown() the pointer is null and the tables are empty, so this does nothing more.
    if (inventory_) inventory_->Unregister(this);
    DeleteTables();
}

void ProcessorModInvResourceManager::DeleteTables() {
    // Functionalities hold pointers to resources, so they are deleted before what they point to.
    DeleteAll(functionalities_);
    DeleteAll(resources_);
}

void ProcessorModInvResourceManager::Initialize(DbModInv* inventory) {
    // The resources have to exist first, since relations and functionalities refer to them by id.
    CreateResources();
    CreateResourceRelations();
    CreateFunctionalities();
    CompleteTables();
    inventory_ = inventory;
    inventory_->Register(this, 1);
}

void ProcessorModInvResourceManager::Shutdown() {
    if (inventory_) inventory_->Unregister(this);
    inventory_ = nullptr;
    DeleteTables();
}

void ProcessorModInvResourceManager::Update(Subject*, Argument*) {
    // Each inventory change may change what the connectors draw.
    UpdatePowerRequirements();
    for (auto& [id, resource] : resources_) resource->Evaluate();
}

void ProcessorModInvResourceManager::AddResource(std::uint32_t id, ResourceItem* resource) {
    Insert(resources_, id, resource);
}

void ProcessorModInvResourceManager::AddFunctionality(std::uint32_t id, FunctionalityItem* functionality) {
    Insert(functionalities_, id, functionality);
}

ResourceItem* ProcessorModInvResourceManager::GetResource(std::uint32_t id) const { return Lookup(resources_, id); }

FunctionalityItem* ProcessorModInvResourceManager::GetFunctionality(std::uint32_t id) const {
    return Lookup(functionalities_, id);
}

// Used by the calls that take an id from outside, where an unknown id is traced and then answered
// as false or ignored; GetFunctionality() returns null without a trace.
FunctionalityItem* ProcessorModInvResourceManager::Find(std::uint32_t id, const char* operation) const {
    FunctionalityItem* found = Lookup(functionalities_, id);
    if (!found) TraceError("ProcessorModInvResourceManager::%s(): functionalityId %d not found!", operation,
                            static_cast<int>(id));
    return found;
}

bool ProcessorModInvResourceManager::IsFunctionalitySupported(std::uint32_t id) {
    FunctionalityItem* functionality = Find(id, "IsFunctionalitySupported");
    return functionality && functionality->IsSupported();
}

bool ProcessorModInvResourceManager::IsFunctionalityAvailable(std::uint32_t id, std::uint32_t owner) {
    FunctionalityItem* functionality = Find(id, "IsFunctionalityAvailable");
    return functionality && functionality->IsAvailable(owner);
}

bool ProcessorModInvResourceManager::ReserveFunctionality(std::uint32_t id, std::uint32_t owner) {
    FunctionalityItem* functionality = Find(id, "ReserveFunctionality");
    // A refused reservation returns here, so observers hear nothing of it.
    if (!functionality || !functionality->Reserve(owner)) return false;
    Subject::Notify(nullptr, 0xFF);
    return true;
}

void ProcessorModInvResourceManager::FreeFunctionality(std::uint32_t id, std::uint32_t owner) {
    FunctionalityItem* functionality = Find(id, "FreeFunctionality");
    if (!functionality) return;
    functionality->Free(owner);
    Subject::Notify(nullptr, 0xFF);
}
