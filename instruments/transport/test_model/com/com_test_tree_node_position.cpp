/*
 * Reads one level of the stored position for the client: a stored 0 comes out as 1, and a stored
 * -1 stays -1.
 */
#include "instruments/transport/test_model/com/com_test_tree_node_position.h"

#include "instruments/transport/test_model/com/tree_view_objects.h"

namespace quor::transport {

HRESULT ComTestTreeNodePosition::Level(LONG* out, int level) {
    return Answer(out, [level](const TmPosition& position) { return LevelOutOfTree(position.GetLevel(level)); });
}

}  // namespace quor::transport
