/*
 * Builds the host's inventory in stages that depend on each other: the database objects come
 * first, since the COM object is bound to the local one and the controllers use both. Teardown has
 * to run the other way, with the controllers gone before the inventories they were given. Requests
 * for functionalities pass straight to the resource manager, and without one the answer is false
 * or nothing happens.
 */
#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"

#include "instruments/transport/database/db_data_base.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/link/inventory/com_module_inventory.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "instruments/transport/link/inventory/processor_mod_inv_for_host_info_retrieval.h"
#include "instruments/transport/link/inventory/processor_mod_inv_resource_manager.h"

SubAppModInvHost::SubAppModInvHost(const ApfIdentifier& identifier) : SubAppModInvCommon(identifier) {}

SubAppModInvHost::~SubAppModInvHost() = default;

void SubAppModInvHost::SetResourceManager(std::unique_ptr<ProcessorModInvResourceManager> manager) {
    resource_manager_ = std::move(manager);
}

void SubAppModInvHost::CreateDbObjects() {
    SubAppModInvCommon::CreateDbObjects();
    inventory_ = MakeInventory("ModuleInventory", true);
    AddReportObject(inventory_.get());
}

void SubAppModInvHost::CreateComObjects() {
    // DestroyComObjects leaves this reference in place, so the object of an earlier run is let go
    // here. If creation then fails, GetComInventory returns null instead of the old object.
    com_interface_.Release();
    quor::transport::ComModuleInventory* object = nullptr;
    if (FAILED(quor::transport::ComModuleInventory::CreateInstance(&object)) || !object) return;
    object->SetDbObject(inventory_.get());
    com_object_ = object;
    com_interface_.Attach(static_cast<IModuleInventory*>(object));  // the creation's reference
    ApfApplication* application = GetMainApp();
    if (!com_interface_ || !application) return;
    try {
        // A key already entered is refused by the manager; that refusal is ignored.
        application->GetInterfaceManager()->AddInterface(GetDescription() + "ModuleInventory", com_interface_.p);
    } catch (const ExceptionBase&) {
        // an application without COM clients has no interface manager
    }
}

// Clients may hold the object past the inventory: from now on it answers
// E_POINTER rather than read a database object that is gone.
void SubAppModInvHost::DestroyComObjects() {
    // The plain pointer is still valid here because com_interface_ keeps its reference; it is
    // cleared so that a second call does nothing.
    if (com_object_) com_object_->ReleaseDbObject();
    com_object_ = nullptr;
}

void SubAppModInvHost::CreateControllers() {
    host_info_ = std::make_unique<ProcessorModInvForHostInfoRetrieval>(this, GetInternalInventory(), inventory_.get());
    // Neither inventory is checked for null, so CreateDbObjects must have run before this.
    GetInternalInventory()->SetAllStates(ObjectStateReadOnly);
    inventory_->SetAllStates(ObjectStateReadOnly);
    if (resource_manager_) resource_manager_->Initialize(inventory_.get());
}

void SubAppModInvHost::Activate() {
    SubAppModInvCommon::Activate();
    GetInternalInventory()->SetVisibility(true);
}

void SubAppModInvHost::DestroyControllers() {
    // The processor was given pointers to both inventories, so it has to go before
    // DestroyDbObjects deletes them.
    host_info_.reset();
    // The manager is shut down but not deleted; its removal is left to the class that supplied it.
    if (resource_manager_) resource_manager_->Shutdown();
}

void SubAppModInvHost::DestroyDbObjects() {
    // The local inventory was made last and is dropped first, before the base class drops the
    // module's copy.
    DropInventory(inventory_);
    SubAppModInvCommon::DestroyDbObjects();
}

bool SubAppModInvHost::IsFunctionalityAvailable(std::uint32_t functionalityId, std::uint32_t owner) {
    return resource_manager_ && resource_manager_->IsFunctionalityAvailable(functionalityId, owner);
}

bool SubAppModInvHost::ReserveFunctionality(std::uint32_t functionalityId, std::uint32_t owner) {
    return resource_manager_ && resource_manager_->ReserveFunctionality(functionalityId, owner);
}

void SubAppModInvHost::FreeFunctionality(std::uint32_t functionalityId, std::uint32_t owner) {
    if (resource_manager_) resource_manager_->FreeFunctionality(functionalityId, owner);
}
