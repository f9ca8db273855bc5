/*
 * Supplies the product rules and the resource manager that the general host sub-application uses
 * but does not make itself. Both exist from CreateControllers to DestroyControllers.
 */
#include "instruments/transport/link/inventory/sub_app_mod_inv_host_for_zq90.h"

#include "instruments/transport/link/inventory/mod_inv_interpretor_for_zq90.h"
#include "instruments/transport/link/inventory/processor_mod_inv_resource_manager_for_zq90.h"

SubAppModInvHostForZq90::SubAppModInvHostForZq90(const ApfIdentifier& identifier) : SubAppModInvHost(identifier) {}

SubAppModInvHostForZq90::~SubAppModInvHostForZq90() = default;

void SubAppModInvHostForZq90::CreateControllers() {
    // The rules are handed the local inventory, so the database objects must already exist.
    interpretor_ = std::make_unique<ModInvInterpretorForZq90>(GetInventory());
    SetResourceManager(std::make_unique<ProcessorModInvResourceManagerForZq90>(this));
    SubAppModInvHost::CreateControllers();
}

void SubAppModInvHostForZq90::DestroyControllers() {
    SubAppModInvHost::DestroyControllers();
    interpretor_.reset();
    // From here on the base class finds no manager and answers availability and reservation
    // requests with false.
    SetResourceManager(nullptr);
}

ModInvInterpretor* SubAppModInvHostForZq90::GetInterpretor() { return interpretor_.get(); }
