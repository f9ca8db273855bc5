#pragma once
// This module's inventory sub-application: its product rules and its
// resource tables.
#include <memory>

#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"

class ModInvInterpretorForZq90;

class SubAppModInvHostForZq90 : public SubAppModInvHost {
public:
    explicit SubAppModInvHostForZq90(const ApfIdentifier& identifier);
    ~SubAppModInvHostForZq90() override;

    // The rules and the manager first: the manager's set-up asks the rules.
    void CreateControllers() override;
    // The manager stops watching before the rules it asks go.
    void DestroyControllers() override;

    ModInvInterpretor* GetInterpretor() override;

private:
    std::unique_ptr<ModInvInterpretorForZq90> interpretor_;
};
