#pragma once
// The interface manager's calls of a layer's mount and unmount, in order:
// the layer made over a watched manager, placed in a test at a Mapping,
// mounted at a path, unmounted and stopped.
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/transport/object_model/tests/watched_interfaces.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace layer_testing {

// "+" and the key after the path for an entry, "-" for a removal.
inline std::vector<std::string> InterfaceCalls(ApfTestApplication& layer, ApfApplication& application,
                                               DbOwner& owner, TestCaseHandler* handler, const std::string& path,
                                               std::uint8_t mapping) {
    com_testing::WatchedInterfaces watched(path);
    quor::transport::ComInterfaceManager* was = application.GetInterfaceManager();
    application.SetInterfaceManager(&watched);
    MakeLayer(layer, application, owner);
    layer.GetAppParam()->SetMapping(mapping);
    layer.JoinTestStructure(handler);
    layer.Mount(path, 0);
    layer.Unmount();
    StopLayer(layer);
    application.SetInterfaceManager(was);
    return watched.calls;
}

}  // namespace layer_testing
