/*
 * Keeps a lookup from data path text to node and answers in HRESULTs. The map holds plain
 * pointers, so an entry must be removed before its node is destroyed.
 */
#include "instruments/transport/test_model/com_test_tree_interface_manager.h"

HRESULT ComTestTreeInterfaceManager::Add(const std::string& key, TmComponent* node) {
    // emplace leaves an existing entry alone, so a second node under the same key is refused and
    // does not replace the first.
    return entries_.emplace(key, node).second ? S_OK : E_FAIL;
}

HRESULT ComTestTreeInterfaceManager::Remove(const std::string& key) { return entries_.erase(key) ? S_OK : E_FAIL; }

HRESULT ComTestTreeInterfaceManager::GetInterface(const std::string& key, TmComponent** node) const {
    if (!node) return E_POINTER;
    *node = nullptr;
    const auto found = entries_.find(key);
    if (found == entries_.end()) return E_FAIL;
    *node = found->second;
    return S_OK;
}
