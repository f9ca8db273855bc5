#pragma once
// An interface manager that keeps its calls in order: "+" for an entry,
// "-" for a removal, each with the key after the mount path.
#include <string>
#include <utility>
#include <vector>

#include "instruments/transport/object_model/com_interface_manager.h"

namespace com_testing {

class WatchedInterfaces : public quor::transport::ComInterfaceManager {
public:
    explicit WatchedInterfaces(std::string path) : path_(std::move(path)) {}
    HRESULT AddInterface(const std::string& key, IDispatch* object) override {
        calls.push_back("+" + Relative(key));
        return ComInterfaceManager::AddInterface(key, object);
    }
    HRESULT RemoveInterface(const std::string& key) override {
        calls.push_back("-" + Relative(key));
        return ComInterfaceManager::RemoveInterface(key);
    }
    std::vector<std::string> calls;

private:
    std::string Relative(const std::string& key) const {
        return key.rfind(path_, 0) == 0 ? key.substr(path_.size()) : key;
    }
    std::string path_;
};

}  // namespace com_testing
