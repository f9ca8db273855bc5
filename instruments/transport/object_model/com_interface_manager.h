#pragma once
// The directory of the server's COM objects: interface key to the IDispatch
// registered under it. Test applications enter their objects when mounted
// and remove them when unmounted while clients look them up from their own
// threads.
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com/unknown.h"

namespace quor::transport {

class ComInterfaceManager {
public:
    ComInterfaceManager() = default;
    ComInterfaceManager(const ComInterfaceManager&) = delete;
    ComInterfaceManager& operator=(const ComInterfaceManager&) = delete;
    virtual ~ComInterfaceManager();

    // E_POINTER for a null object, E_FAIL for a key already present (the
    // first entry stays); the entry holds one reference. Both calls may be
    // watched by a derived manager, as the order of a mount's entries is
    // part of what a layer promises.
    virtual HRESULT AddInterface(const std::string& key, IDispatch* object);
    // E_FAIL when the key is absent.
    virtual HRESULT RemoveInterface(const std::string& key);
    // The caller's own reference, taken under the lock so that a concurrent
    // removal cannot free the object first; an absent key gives S_OK and
    // null.
    HRESULT GetInterface(const std::string& key, IDispatch** object);
    HRESULT Clear();

private:
    std::mutex lock_;
    // Keys are long paths that share most of their length: a hashed map
    // reads each key once to hash it and compares whole keys only when
    // their hashes match, where a tree compares the shared part at every
    // level.
    using Registry = std::unordered_map<std::string, IDispatch*>;
    Registry registry_;
    // The nodes of removed entries, kept for the next entries: a mount
    // enters its objects again under keys of about the same length, so an
    // entry then costs no allocation for its node nor for its key. Never
    // more than the most entries held at once.
    std::vector<Registry::node_type> spare_;
};

}  // namespace quor::transport
