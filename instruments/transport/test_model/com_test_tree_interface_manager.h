#pragma once
// Data path text -> the node that carries it; the nodes are not owned.
#include <map>
#include <string>

#include "platform/com/hresult.h"

class TmComponent;

class ComTestTreeInterfaceManager {
public:
    virtual ~ComTestTreeInterfaceManager() = default;

    // E_FAIL, and the entry kept, for a key already present.
    HRESULT Add(const std::string& key, TmComponent* node);
    // E_FAIL when there was none.
    HRESULT Remove(const std::string& key);
    // E_POINTER for a null out-pointer; otherwise null first, then the
    // node, or E_FAIL for an unknown key.
    HRESULT GetInterface(const std::string& key, TmComponent** node) const;

    const std::map<std::string, TmComponent*>& GetEntries() const { return entries_; }

private:
    std::map<std::string, TmComponent*> entries_;
};
