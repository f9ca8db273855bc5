#pragma once
// One piece of the module's hardware that test functions take: its product
// rules, the resources it excludes, the parent whose owner must be the
// caller, how often one owner may hold it, and the supply current it draws
// while taken.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "instruments/transport/runtime/power.h"

class SubAppModInvHost;
class VelmWrapper;

class ResourceItem {
public:
    // Supported from the start in demo mode only.
    ResourceItem(std::string name, std::uint32_t maximum, SubAppModInvHost* subApplication);
    ResourceItem(const ResourceItem&) = delete;
    ResourceItem& operator=(const ResourceItem&) = delete;
    // A reserved resource gives its current back.
    ~ResourceItem();

    void AddRule(std::uint32_t rule) { rules_.insert(rule); }
    // With `mutual`, this one also becomes a conflict of `other`.
    void AddConflict(ResourceItem* other, bool mutual);
    void SetParent(ResourceItem* parent) { parent_ = parent; }
    // Taken only while free; otherwise `power` is discarded.
    void SetPowerRequirement(Power* power);

    // Every rule in ascending order, up to the first that fails; all
    // supported in demo mode.
    void Evaluate();
    bool IsSupported() const { return supported_; }
    bool CanReserve(std::uint32_t owner);
    bool IsAvailable(std::uint32_t owner) { return supported_ && CanReserve(owner); }
    // False, nothing changed, when unavailable or the current is refused.
    bool Reserve(std::uint32_t owner);
    // False, with a warning, for an owner that does not hold it.
    bool Free(std::uint32_t owner);

    const std::string& GetName() const { return name_; }
    std::uint32_t GetCount() const { return count_; }
    std::uint32_t GetOwner() const { return owner_; }
    const Power* GetPowerRequirement() const { return power_.get(); }

private:
    using PowerCall = bool (VelmWrapper::*)(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t);
    // The client's answer; a COM error is a refusal, traced.
    bool CallPower(PowerCall call, const char* what) const;
    bool IsDemoMode() const;

    std::string name_;
    std::set<std::uint32_t> rules_;
    std::vector<ResourceItem*> conflicts_;
    ResourceItem* parent_ = nullptr;
    SubAppModInvHost* sub_application_;
    bool supported_;
    std::uint32_t count_ = 0;
    std::uint32_t owner_ = 0;
    std::uint32_t maximum_;
    std::unique_ptr<Power> power_;
};
