#pragma once
// The host's inventory sub-application: besides the module's copy it holds
// the host's own "ModuleInventory", which the report contains and the
// resource manager watches, and it hands the test tree's questions about
// module functions to that manager.
#include <cstdint>
#include <memory>

#include "instruments/transport/link/inventory/inventory_interfaces.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_common.h"
#include "platform/com/com_ptr.h"

class ModInvInterpretor;
class ProcessorModInvForHostInfoRetrieval;
namespace quor::transport {
class ComModuleInventory;
}
class ProcessorModInvResourceManager;

class SubAppModInvHost : public SubAppModInvCommon {
public:
    explicit SubAppModInvHost(const ApfIdentifier& identifier);
    ~SubAppModInvHost() override;

    void CreateDbObjects() override;
    // The inventory's COM object, bound to "ModuleInventory" and entered
    // under the description followed by "ModuleInventory".
    void CreateComObjects() override;
    void DestroyComObjects() override;
    // The host-information processor (which reads the host's part of the
    // inventory at once), both inventories read-only, then the resource
    // manager set up on the local one; the most derived class has made the
    // manager.
    void CreateControllers() override;
    // Makes the module's copy visible, so that the module sends it.
    void Activate() override;
    void DestroyDbObjects() override;
    void DestroyControllers() override;

    virtual ModInvInterpretor* GetInterpretor() = 0;

    // The resource manager's answers; false (nothing freed) before
    // CreateControllers and after DestroyControllers.
    bool IsFunctionalityAvailable(std::uint32_t functionalityId, std::uint32_t owner);
    bool ReserveFunctionality(std::uint32_t functionalityId, std::uint32_t owner);
    void FreeFunctionality(std::uint32_t functionalityId, std::uint32_t owner);

    DbModInv* GetInventory() const { return inventory_.get(); }
    IModuleInventory* GetComInventory() const { return com_interface_.p; }
    ProcessorModInvResourceManager* GetResourceManager() const { return resource_manager_.get(); }
    ProcessorModInvForHostInfoRetrieval* GetHostInfoProcessor() const { return host_info_.get(); }

protected:
    void SetResourceManager(std::unique_ptr<ProcessorModInvResourceManager> manager);

private:
    std::unique_ptr<ProcessorModInvResourceManager> resource_manager_;
    std::unique_ptr<ProcessorModInvForHostInfoRetrieval> host_info_;
    std::unique_ptr<DbModInv> inventory_;
    CComPtr<IModuleInventory> com_interface_;
    quor::transport::ComModuleInventory* com_object_ = nullptr;  // held through com_interface_
};
