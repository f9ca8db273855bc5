/*
 * Works from the record given to SetLayerInfo and never from the node, so its methods need no
 * database key, and later changes to the tree do not show in it.
 */
#pragma once
// A snapshot of a node's layer information: its type, position and paths.
#include "instruments/transport/object_model/com_statistic_item.h"
#include "instruments/transport/test_model/tm_layer_info.h"
#include "instruments/transport/test_model/tree_item_interfaces.h"

namespace quor::transport {

inline constexpr CLSID CLSID_ComTestTreeNodeInformation = "{5D44F186-05B6-467A-A3FB-BF8462336677}"_guid;

class ComTestTreeNodeInformation final
    : public ComStatisticItem<ComTestTreeNodeInformation, CLSID_ComTestTreeNodeInformation, ITestTreeNodeInformation,
                              TmLayerInfo> {
public:
    // To be called before the object is handed out, as get_NodeInformation does while creating it.
    void SetLayerInfo(const TmLayerInfo& info) { SetRecord(info); }

    HRESULT get_NodeType(ETestTreeNodeType* nodeType) override;
    HRESULT get_NodePosition(ITestTreeNodePosition** position) override;
    HRESULT get_DatapathList(ITestTreeNodeDataPathList** paths) override;
};

}  // namespace quor::transport
