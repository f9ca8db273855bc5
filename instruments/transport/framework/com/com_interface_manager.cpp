/*
 * Keeps COM objects under text keys, holding one reference for each entry from AddInterface until
 * RemoveInterface, Clear or destruction gives it back. The lock guards the map.
 */
#include "instruments/transport/framework/com/com_interface_manager.h"

#include <vector>

namespace quor::transport {

ComInterfaceManager::~ComInterfaceManager() { Clear(); }

HRESULT ComInterfaceManager::AddInterface(const std::string& key, IDispatch* object) {
    if (!object) return E_POINTER;
    std::lock_guard guard(lock_);
    // Inserting comes before AddRef, so a key already in use is refused with the new object's
    // count untouched.
    if (!registry_.emplace(key, object).second) return E_FAIL;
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
        registry_.erase(found);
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
    // An unknown key is a success with a null object, so callers must test the pointer and not
    // just the result.
    if (found == registry_.end()) return S_OK;
    // Queried under the lock, so a concurrent removal cannot drop the registry's reference before
    // the caller has its own.
    return found->second->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(object));
}

HRESULT ComInterfaceManager::Clear() {
    decltype(registry_) entries;
    {
        std::lock_guard guard(lock_);
        // The swap empties the registry under the lock and leaves the releases to run outside it,
        // as in RemoveInterface.
        entries.swap(registry_);
    }
    for (auto& [key, object] : entries) object->Release();
    return S_OK;
}

}  // namespace quor::transport
