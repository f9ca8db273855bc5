#pragma once
// The resource tables of this module: 75 resources, their parents and
// conflicts, and the 104 functionalities that test functions ask for.
#include "instruments/transport/link/inventory/processor_mod_inv_resource_manager.h"

class SubAppModInvHost;

class ProcessorModInvResourceManagerForZq90 : public ProcessorModInvResourceManager {
public:
    explicit ProcessorModInvResourceManagerForZq90(SubAppModInvHost* subApplication)
        : sub_application_(subApplication) {}

protected:
    void CreateResources() override;
    void CreateResourceRelations() override;
    void CreateFunctionalities() override;
    void CompleteTables() override {}
    // The multi-rate SFP cage draws more with the memory extension fitted.
    void UpdatePowerRequirements() override;

private:
    SubAppModInvHost* sub_application_;
};
