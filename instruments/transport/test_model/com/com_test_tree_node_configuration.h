#pragma once
// A client's view of one node of the test tree: it adds and removes
// children, gives the parent, the active children and the children that
// may be added. Every view is new; it holds the node weakly, so that a view
// whose node was removed answers E_POINTER.
#include <memory>

#include "instruments/transport/object_model/com_base.h"
#include "instruments/transport/test_model/tree_item_interfaces.h"

class DbManager;
class TmComponent;

namespace quor::transport {

inline constexpr CLSID CLSID_ComTestTreeNodeConfiguration = "{508A2B20-DC48-47A8-BD00-F3E66F574956}"_guid;

class ComTestTreeNodeConfiguration final
    : public ComBase<ComTestTreeNodeConfiguration, CLSID_ComTestTreeNodeConfiguration, ITestTreeNodeConfiguration> {
public:
    const char* GetProgId() override { return LayerProgId<ComTestTreeNodeConfiguration>(); }

    // Once, before the view is handed out.
    void SetNode(TmComponent* node);

    HRESULT AddChild(ETestTreeNodeType nodeType, LONG first, LONG second, LONG third, LONG fourth, LONG fifth,
                     ITestTreeNodeConfiguration** child) override;
    HRESULT RemoveChild(ETestTreeNodeType nodeType, LONG first, LONG second, LONG third, LONG fourth,
                        LONG fifth) override;
    HRESULT ModifyNodePosition(LONG first, LONG second, LONG third, LONG fourth, LONG fifth) override;
    HRESULT get_NodeInformation(ITestTreeNodeInformation** information) override;
    HRESULT get_Parent(ITestTreeNodeConfiguration** parent) override;
    HRESULT get_ActiveChildren(ITestTreeNodeConfigurationList** children) override;
    HRESULT get_AvailableChildren(ITestTreeChildNodeAvailabilityList** children) override;

    // A new view of `node` for a client.
    static ITestTreeNodeConfiguration* ViewOf(TmComponent* node);

private:
    // E_POINTER without a node, or once it is gone.
    TmComponent& Node() const;
    // `body` on the node under the database key.
    template <class Body>
    void UnderKey(Body&& body);
    // Checks and clears *out, then answers body(node) in it.
    template <class Out, class Body>
    HRESULT Answer(Out** out, Body&& body);

    TmComponent* node_ = nullptr;
    std::weak_ptr<void> alive_;
    DbManager* manager_ = nullptr;
};

}  // namespace quor::transport
