/*
 * Creates and removes inventories that this side owns while the database manager is given a plain
 * pointer to them. A derived class uses the same two helpers for its own inventory, so both kinds
 * are registered and removed alike.
 */
#include "instruments/transport/link/inventory/sub_app_mod_inv_common.h"

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"

SubAppModInvCommon::SubAppModInvCommon(const ApfIdentifier& identifier) : ApfSubApplication(identifier) {}

SubAppModInvCommon::~SubAppModInvCommon() = default;

std::unique_ptr<DbModInv> SubAppModInvCommon::MakeInventory(const char* name, bool local) {
    auto inventory = std::make_unique<DbModInv>(DbObjectIdentifier(GetIdentifier().GetName(), name), local);
    GetDbManager().Register(inventory.get(), true);
    return inventory;
}

void SubAppModInvCommon::DropInventory(std::unique_ptr<DbModInv>& inventory) {
    if (!inventory) return;
    // Both calls need the live object, so the reset that destroys it comes last.
    ForgetObject(inventory.get());
    GetDbManager().Unregister(inventory.get());
    inventory.reset();
}

void SubAppModInvCommon::CreateDbObjects() { internal_inventory_ = MakeInventory("ModuleInventoryInternal", false); }

void SubAppModInvCommon::DestroyDbObjects() {
    DropInventory(internal_inventory_);
    ApfSubApplication::DestroyDbObjects();
}
