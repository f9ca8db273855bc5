/*
 * Treats a set of resources as one unit that is reserved or freed for an owner. The pointers are
 * not owned here, so each resource must outlive this object.
 */
#include "instruments/transport/link/inventory/functionality_item.h"

#include <algorithm>

#include "instruments/transport/link/inventory/resource_item.h"

void FunctionalityItem::AddResource(ResourceItem* resource) {
    if (std::find(resources_.begin(), resources_.end(), resource) == resources_.end()) resources_.push_back(resource);
}

bool FunctionalityItem::IsSupported() const {
    // True for an empty list, so a function without resources counts as supported, and likewise as
    // available.
    return std::all_of(resources_.begin(), resources_.end(), [](ResourceItem* item) { return item->IsSupported(); });
}

bool FunctionalityItem::IsAvailable(std::uint32_t owner) const {
    return std::all_of(resources_.begin(), resources_.end(),
                       [owner](ResourceItem* item) { return item->IsAvailable(owner); });
}

bool FunctionalityItem::Reserve(std::uint32_t owner) {
    // Passing this check does not guarantee success: an item's own Reserve may still refuse, hence
    // the rollback. If the third refuses, the first two are freed.
    if (!IsAvailable(owner)) return false;
    for (auto taking = resources_.begin(); taking != resources_.end(); ++taking) {
        if ((*taking)->Reserve(owner)) continue;
        // Its current was refused: what this call took goes back.
        for (auto taken = resources_.begin(); taken != taking; ++taken) (*taken)->Free(owner);
        return false;
    }
    return true;
}

void FunctionalityItem::Free(std::uint32_t owner) {
    for (ResourceItem* item : resources_) item->Free(owner);
}
