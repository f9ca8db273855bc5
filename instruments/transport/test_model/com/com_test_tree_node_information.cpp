/*
 * Turns a stored layer record into what a client can read: the node type as a number, the position
 * and the data paths as new COM objects made on each call.
 */
#include "instruments/transport/test_model/com/com_test_tree_node_information.h"

#include "instruments/transport/test_model/com/com_test_tree_node_data_path.h"
#include "instruments/transport/test_model/com/com_test_tree_node_position.h"
#include "instruments/transport/test_model/com/tree_view_objects.h"

namespace quor::transport {

HRESULT ComTestTreeNodeInformation::get_NodeType(ETestTreeNodeType* nodeType) {
    return Answer(nodeType, [](const TmLayerInfo& info) { return static_cast<ETestTreeNodeType>(info.GetNodeType()); });
}

HRESULT ComTestTreeNodeInformation::get_NodePosition(ITestTreeNodePosition** position) {
    return Answer(position, [](const TmLayerInfo& info) -> ITestTreeNodePosition* {
        return Made<ComTestTreeNodePosition>([&](ComTestTreeNodePosition& made) { made.SetPosition(info.GetPosition()); });
    });
}

HRESULT ComTestTreeNodeInformation::get_DatapathList(ITestTreeNodeDataPathList** paths) {
    return Answer(paths, [](const TmLayerInfo& info) -> ITestTreeNodeDataPathList* {
        // AddDataPaths reports failure by its HRESULT, and RequireCreated turns that into a throw.
        // Made then releases the partly filled list, so the client gets all paths or none.
        return Made<ComTestTreeNodeDataPathList>(
            [&](ComTestTreeNodeDataPathList& list) { RequireCreated(AddDataPaths(list, info.GetDataPaths())); });
    });
}

}  // namespace quor::transport
