#pragma once
// The inventory sub-application's part shared by both ends of the link:
// the module's own inventory, "ModuleInventoryInternal", of which this side
// holds the copy.
#include <memory>

#include "instruments/transport/application/apf_sub_application.h"

class DbModInv;

class SubAppModInvCommon : public ApfSubApplication {
public:
    explicit SubAppModInvCommon(const ApfIdentifier& identifier);
    ~SubAppModInvCommon() override;

    // Registers the copy, which takes its first state from the module.
    void CreateDbObjects() override;
    void DestroyDbObjects() override;

    DbModInv* GetInternalInventory() const { return internal_inventory_.get(); }

protected:
    // A new inventory of this sub-application, registered with the manager.
    std::unique_ptr<DbModInv> MakeInventory(const char* name, bool local);
    void DropInventory(std::unique_ptr<DbModInv>& inventory);

private:
    std::unique_ptr<DbModInv> internal_inventory_;
};
