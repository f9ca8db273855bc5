#pragma once
// Which module functions the installed hardware supports, which can be
// taken now, and the taking and giving back of the resources they need.
// The module class supplies the tables; this one holds the mechanism and
// re-evaluates support on every notification of the local inventory.
#include <cstdint>
#include <map>

#include "instruments/transport/application/apf_processor.h"
#include "instruments/transport/runtime/subject.h"

class DbModInv;
class FunctionalityItem;
class ResourceItem;

class ProcessorModInvResourceManager : public ApfProcessor, public Subject {
public:
    ProcessorModInvResourceManager() = default;
    ~ProcessorModInvResourceManager() override;

    void Update(Subject* subject, Argument* argument) override;
    // Builds the tables, then observes the inventory; nothing is evaluated
    // before its first notification.
    virtual void Initialize(DbModInv* inventory);
    // Stops observing and frees the tables.
    virtual void Shutdown();
    virtual bool IsFunctionalitySupported(std::uint32_t id);
    virtual bool IsFunctionalityAvailable(std::uint32_t id, std::uint32_t owner);
    // Observers are told after a reservation that took place.
    virtual bool ReserveFunctionality(std::uint32_t id, std::uint32_t owner);
    // Observers are told whenever the functionality exists.
    virtual void FreeFunctionality(std::uint32_t id, std::uint32_t owner);

    // An id already present keeps its first entry; the newcomer is deleted.
    void AddResource(std::uint32_t id, ResourceItem* resource);
    void AddFunctionality(std::uint32_t id, FunctionalityItem* functionality);
    ResourceItem* GetResource(std::uint32_t id) const;
    FunctionalityItem* GetFunctionality(std::uint32_t id) const;
    std::size_t GetResourceCount() const { return resources_.size(); }
    std::size_t GetFunctionalityCount() const { return functionalities_.size(); }

protected:
    virtual void CreateResources() = 0;
    virtual void CreateResourceRelations() = 0;
    virtual void CreateFunctionalities() = 0;
    virtual void CompleteTables() = 0;
    // The supply currents that depend on the inventory; run before every
    // evaluation.
    virtual void UpdatePowerRequirements() = 0;

private:
    // The functionality, or null after the error trace naming `operation`.
    FunctionalityItem* Find(std::uint32_t id, const char* operation) const;
    void DeleteTables();

    std::map<std::uint32_t, ResourceItem*> resources_;
    std::map<std::uint32_t, FunctionalityItem*> functionalities_;
    DbModInv* inventory_ = nullptr;
};
