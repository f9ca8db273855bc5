/*
 * Answers a client's questions about one node type that may be added below a node, working from a
 * stored availability record and not from the live tree. Positions leave as new COM objects,
 * singly or in a list, each with a reference for the caller.
 */
#include "instruments/transport/test_model/com/com_test_tree_child_node_availability.h"

#include <list>

#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/test_model/com/com_test_tree_node_position.h"
#include "instruments/transport/test_model/com/tree_view_objects.h"

namespace quor::transport {
namespace {

// The positions go in as stored; the shift to levels counted from 1 happens later, when the client
// reads a level from an item.
ITestTreeNodePositionList* PositionList(const std::list<TmPosition>& positions) {
    return MadeList<ComTestTreeNodePositionList, ComTestTreeNodePosition>(
        positions, [](ComTestTreeNodePosition& item, const TmPosition& position) { item.SetPosition(position); });
}

}  // namespace

HRESULT ComTestTreeChildNodeAvailability::get_NodeType(ETestTreeNodeType* nodeType) {
    return Answer(nodeType,
                  [](const TmChildLayerAvailability& a) { return static_cast<ETestTreeNodeType>(a.GetNodeType()); });
}

HRESULT ComTestTreeChildNodeAvailability::get_AvailableNodePosition(ITestTreeNodePositionList** positions) {
    return Answer(positions, [](const TmChildLayerAvailability& a) { return PositionList(a.GetAvailablePositions()); });
}

HRESULT ComTestTreeChildNodeAvailability::get_UnavailableNodePosition(ITestTreeNodePositionList** positions) {
    return Answer(positions,
                  [](const TmChildLayerAvailability& a) { return PositionList(a.GetUnavailablePositions()); });
}

// The stored maximum is a count per level: read through the conversion
// into the tree, a count n reads back n and 0 reads -1.
HRESULT ComTestTreeChildNodeAvailability::get_MaximumPosition(ITestTreeNodePosition** position) {
    // A stored count of 3 becomes level 2 through PositionIntoTree, and LevelOutOfTree adds 1
    // again, so the client reads 3. Passed on without the conversion it would read 4.
    return Answer(position, [](const TmChildLayerAvailability& a) -> ITestTreeNodePosition* {
        const auto& l = a.GetMaximumPosition().GetLevels();
        return Made<ComTestTreeNodePosition>(
            [&](ComTestTreeNodePosition& made) { made.SetPosition(PositionIntoTree(l[0], l[1], l[2], l[3], l[4])); });
    });
}

}  // namespace quor::transport
