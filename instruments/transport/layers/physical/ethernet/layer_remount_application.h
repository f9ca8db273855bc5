#pragma once
// A described layer that a test tree may mount at a new path without an
// unmount between: unmount then removes the keys of every path mounted
// since the last unmount, not only the last one's, so that no object is
// left reachable under a path the layer has left. A key that another
// object holds (ours was refused there) stays; the composite part removes
// its own.
#include <algorithm>
#include <string>
#include <vector>

#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "platform/com/com_ptr.h"

template <class Base>
class LayerRemountApplication : public ApfLayerApplication<Base> {
public:
    using ApfLayerApplication<Base>::ApfLayerApplication;

    void Mount(const std::string& path, std::uint32_t value) override {
        const std::string previous = this->GetDescription();
        if (previous != kUnmounted && previous != path &&
            std::find(earlier_.begin(), earlier_.end(), previous) == earlier_.end())
            earlier_.push_back(previous);
        ApfLayerApplication<Base>::Mount(path, value);
    }
    void Unmount() override {
        ApfLayerApplication<Base>::Unmount();
        for (const std::string& path : earlier_) RemoveOwnKeys(path);
        earlier_.clear();
    }

private:
    static constexpr const char* kUnmounted = "INVALID";

    void RemoveOwnKeys(const std::string& path) {
        quor::transport::ComInterfaceManager* interfaces =
            this->GetMainApp() ? this->GetMainApp()->GetInterfaceManager() : nullptr;
        if (!interfaces) return;
        if (LayerComposite* composite = this->GetComposite()) composite->Unregister(path);
        const LayerRecords& records = this->Records();
        const auto parts = records.Description().parts;
        for (std::size_t part = 0; part < parts.size(); ++part)
            for (std::size_t instance = 0; instance < parts[part].family.Size(); ++instance) {
                IDispatch* own = this->GetComObject(part, instance);
                if (!own) continue;
                const std::string key = path + records.At(part, instance).GetIdentifier().GetText();
                CComPtr<IDispatch> found;
                interfaces->GetInterface(key, &found.p);
                if (found.p == own) interfaces->RemoveInterface(key);
            }
    }

    std::vector<std::string> earlier_;
};
