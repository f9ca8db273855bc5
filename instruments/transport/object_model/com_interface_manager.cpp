/*
 * Keeps a locked map from key to COM object, holding one reference per entry. Adding and removing
 * pass map nodes through spare_, so a removed entry's node serves a later one.
 */
#include "instruments/transport/object_model/com_interface_manager.h"

namespace quor::transport {

ComInterfaceManager::~ComInterfaceManager() { Clear(); }

HRESULT ComInterfaceManager::AddInterface(const std::string& key, IDispatch* object) {
    if (!object) return E_POINTER;
    std::lock_guard guard(lock_);
    if (spare_.empty()) {
        if (!registry_.emplace(key, object).second) return E_FAIL;
    } else {
        Registry::node_type node = std::move(spare_.back());
        spare_.pop_back();
        // A key can be changed only while its node is outside the map.
        node.key() = key;
        node.mapped() = object;
        auto entered = registry_.insert(std::move(node));
        if (!entered.inserted) {
            // The key was taken: the refused node returns to the spares and the object gains no
            // reference.
            spare_.push_back(std::move(entered.node));
            return E_FAIL;
        }
    }
    // Still under the lock, so no removal can release the entry's reference before it is taken.
    object->AddRef();
    return S_OK;
}

HRESULT ComInterfaceManager::RemoveInterface(const std::string& key) {
    IDispatch* removed = nullptr;
    {
        std::lock_guard guard(lock_);
        auto found = registry_.find(key);
        if (found == registry_.end()) return E_FAIL;
        removed = found->second;
        spare_.push_back(registry_.extract(found));
    }
    // Released outside the lock: the object's final release may call back.
    removed->Release();
    return S_OK;
}

HRESULT ComInterfaceManager::GetInterface(const std::string& key, IDispatch** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    std::lock_guard guard(lock_);
    auto found = registry_.find(key);
    if (found == registry_.end()) return S_OK;
    return found->second->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(object));
}

HRESULT ComInterfaceManager::Clear() {
    decltype(registry_) entries;
    {
        std::lock_guard guard(lock_);
        entries.swap(registry_);
    }
    // Released outside the lock, as in RemoveInterface; these nodes are freed, not kept as spares.
    for (auto& [key, object] : entries) object->Release();
    return S_OK;
}

}  // namespace quor::transport
