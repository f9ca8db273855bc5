#pragma once
// One saved test for each node kind the tree can hold: the tree walked
// from a node, each kind added at the first position it is offered, the
// test saved while stopped with that kind's branch, the kinds below it
// walked, and the kind taken down again before the next one.
#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "instruments/transport/test_model/com_test_tree_interface_manager.h"
#include "instruments/transport/test_model/tm_child_layer_availability.h"
#include "instruments/transport/test_model/tm_component.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_saved_test.h"
#include "instruments/transport/test_model/tm_test.h"

namespace tree_testing {

struct KindSave {
    int node_type;
    std::string text;
    std::vector<std::string> keys;  // of the tree saved
};

// `set_state` sets the handler's state as its processor would; the tree
// is changed in state 1 and saved in state 3.
inline void SaveEachKind(TmComponent& node, TmTest& test, const std::function<void(unsigned char)>& set_state,
                         std::set<int>& seen, std::vector<KindSave>& saves) {
    std::list<TmChildLayerAvailability> offered;
    node.GetAvailableChildren(offered, 2);
    for (const TmChildLayerAvailability& offer : offered) {
        if (seen.count(offer.GetNodeType()) || offer.GetAvailablePositions().empty()) continue;
        TmLayerInfo info(offer.GetNodeType());
        info.SetPosition(offer.GetAvailablePositions().front());
        TmComponent* child = nullptr;
        if (node.AddChild(info, &child) != 0 || !child) continue;
        seen.insert(offer.GetNodeType());
        set_state(3);
        KindSave save{offer.GetNodeType(), TmSavedTest(test).Save(), {}};
        for (const auto& entry : test.GetRoot()->GetInterfaceManager()->GetEntries()) save.keys.push_back(entry.first);
        saves.push_back(std::move(save));
        set_state(1);
        SaveEachKind(*child, test, set_state, seen, saves);
        node.RemoveChild(info);
    }
}

inline std::vector<KindSave> SaveEachKind(TmTest& test, const std::function<void(unsigned char)>& set_state) {
    std::set<int> seen;
    std::vector<KindSave> saves;
    set_state(1);
    SaveEachKind(test, test, set_state, seen, saves);
    return saves;
}

}  // namespace tree_testing
