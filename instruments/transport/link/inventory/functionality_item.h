#pragma once
// One module function and the resources it takes, all or none.
#include <cstdint>
#include <string>
#include <vector>

class ResourceItem;

class FunctionalityItem {
public:
    explicit FunctionalityItem(std::string name) : name_(std::move(name)) {}

    // A resource already listed is not added twice.
    void AddResource(ResourceItem* resource);

    bool IsSupported() const;
    bool IsAvailable(std::uint32_t owner) const;
    // All or nothing: a resource that fails gives back those taken before it.
    bool Reserve(std::uint32_t owner);
    // Each refusal only traces; the rest are still freed.
    void Free(std::uint32_t owner);

    const std::string& GetName() const { return name_; }

private:
    std::string name_;
    std::vector<ResourceItem*> resources_;
};
