#pragma once
// The child container that cards (links), links (units) and units (modules)
// share: owned children filed under a key taken from their handle, visited
// in ascending key order.
#include <iterator>
#include <map>
#include <memory>

#include "platform/win/wintypes.h"

template <class Child, ULONG (*KeyOf)(ULONG handle)>
class Children {
public:
    // The child filed under h's key; an existing one stays.
    Child* Add(ULONG h) {
        auto& slot = items_[KeyOf(h)];
        if (!slot) slot = std::make_unique<Child>(h);
        return slot.get();
    }
    Child* Get(ULONG h) const {
        const auto found = items_.find(KeyOf(h));
        return found == items_.end() ? nullptr : found->second.get();
    }
    bool Exists(ULONG h) const { return items_.count(KeyOf(h)) != 0; }
    ULONG Count() const { return ULONG(items_.size()); }
    // The child with the (i+1)-th smallest key; none past the last.
    Child* ByIndex(ULONG i) const {
        if (i >= items_.size()) return nullptr;
        return std::next(items_.begin(), i)->second.get();
    }
    void Remove(ULONG h) { items_.erase(KeyOf(h)); }
    void Clear() { items_.clear(); }

    template <class Visit>
    void ForEach(Visit visit) const {
        for (const auto& [key, child] : items_) visit(*child);
    }

private:
    std::map<ULONG, std::unique_ptr<Child>> items_;
};
