#pragma once
// The registry of sub-applications by identifier name. It owns them and
// takes them all through each lifecycle hook in identifier order.
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "instruments/transport/runtime/apf_identifier.h"
#include "instruments/transport/application/apf_sub_application.h"

class ApfApplication;
class ApfIdentifierList;

class ApfSubAppFactory {
public:
    ApfSubAppFactory(ApfApplication* application, ApfIdentifierList* identifiers)
        : application_(application), identifiers_(identifiers) {}
    ApfSubAppFactory(const ApfSubAppFactory&) = delete;
    ApfSubAppFactory& operator=(const ApfSubAppFactory&) = delete;
    // Deletes the units in identifier order.
    virtual ~ApfSubAppFactory();

    virtual void CreateSubApplications() = 0;
    virtual void CreateDbObjects() { Broadcast(&ApfSubApplication::CreateDbObjects); }
    virtual void CreateControllers() { Broadcast(&ApfSubApplication::CreateControllers); }
    virtual void CreateComObjects() { Broadcast(&ApfSubApplication::CreateComObjects); }
    virtual void Activate() { Broadcast(&ApfSubApplication::Activate); }
    virtual void DestroyDbObjects() { Broadcast(&ApfSubApplication::DestroyDbObjects); }
    virtual void DestroyControllers() { Broadcast(&ApfSubApplication::DestroyControllers); }
    virtual void DestroyComObjects() { Broadcast(&ApfSubApplication::DestroyComObjects); }

    // Takes the unit and gives it the application. A unit whose name is
    // taken is traced and deleted; one that already belongs to another
    // application is left to that one, and the throw reaches the caller.
    void Add(ApfSubApplication* subApplication);
    ApfSubApplication* Find(const ApfIdentifier& identifier) const;
    ApfIdentifierList* GetIdentifierList() const { return identifiers_; }

private:
    // A hook that throws ends the walk.
    void Broadcast(void (ApfSubApplication::*hook)());

    std::map<ApfIdentifier, std::unique_ptr<ApfSubApplication>> registry_;
    // The registry's units by the names its keys hold: the tree finds units
    // by name at each step of a restore and a mount, and a hash finds one
    // without comparing names down the tree. Each points at the registry's
    // own holder, so a find while the units go answers as the registry does.
    std::unordered_map<std::string_view, const std::unique_ptr<ApfSubApplication>*> by_name_;
    ApfApplication* application_;
    ApfIdentifierList* identifiers_;
};
