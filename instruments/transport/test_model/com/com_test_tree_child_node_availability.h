#pragma once
// A snapshot of one node type a node may take: its free and taken
// positions and its maximum position.
#include "instruments/transport/object_model/com_statistic_item.h"
#include "instruments/transport/test_model/tm_child_layer_availability.h"
#include "instruments/transport/test_model/tree_item_interfaces.h"

namespace quor::transport {

inline constexpr CLSID CLSID_ComTestTreeChildNodeAvailability = "{61E355F5-5CC7-45D9-AC7A-32BA86F4B4BB}"_guid;

class ComTestTreeChildNodeAvailability final
    : public ComStatisticItem<ComTestTreeChildNodeAvailability, CLSID_ComTestTreeChildNodeAvailability,
                              ITestTreeChildNodeAvailability, TmChildLayerAvailability> {
public:
    void SetAvailability(const TmChildLayerAvailability& availability) { SetRecord(availability); }

    HRESULT get_NodeType(ETestTreeNodeType* nodeType) override;
    HRESULT get_AvailableNodePosition(ITestTreeNodePositionList** positions) override;
    HRESULT get_UnavailableNodePosition(ITestTreeNodePositionList** positions) override;
    HRESULT get_MaximumPosition(ITestTreeNodePosition** position) override;
};

}  // namespace quor::transport
