/*
 * Lets a COM client walk and edit the test tree through views that do not own their nodes. A call
 * checks that its node still lives, takes the database key, checks again and only then works on
 * the node; failures on the way are thrown inside Frame. Nodes handed back are wrapped in new
 * views, while node information and availabilities go out as snapshots. SetNode has to come first,
 * as a view without a node answers its interface methods with E_POINTER.
 */
#include "instruments/transport/test_model/com/com_test_tree_node_configuration.h"

#include <list>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/test_model/com/com_test_tree_child_node_availability.h"
#include "instruments/transport/test_model/com/com_test_tree_node_information.h"
#include "instruments/transport/test_model/com/tree_view_objects.h"
#include "instruments/transport/test_model/tm_component.h"

namespace quor::transport {
namespace {

// Type and position are all that is filled in, so these alone tell the tree which child is meant.
// The levels arrive counted from 1 and are converted here.
TmLayerInfo InfoOf(ETestTreeNodeType nodeType, LONG first, LONG second, LONG third, LONG fourth, LONG fifth) {
    TmLayerInfo info(nodeType);
    info.SetPosition(PositionIntoTree(first, second, third, fourth, fifth));
    return info;
}

// Every result other than TmDone becomes E_POINTER, so a client cannot tell a refused change from
// a view whose node is gone.
void RequireDone(int result) {
    if (result != TmDone) ComInstrumentErrorInfo::Throw(E_POINTER);
}

}  // namespace

// The three fields belong together and are set in one place. With a null node the weak pointer is
// empty and counts as expired, and the manager is null, which Node keeps from being used.
void ComTestTreeNodeConfiguration::SetNode(TmComponent* node) {
    node_ = node;
    alive_ = node ? node->GetLiveness() : std::weak_ptr<void>();
    manager_ = node ? node->GetDbManager() : nullptr;
}

ITestTreeNodeConfiguration* ComTestTreeNodeConfiguration::ViewOf(TmComponent* node) {
    return Made<ComTestTreeNodeConfiguration>([node](ComTestTreeNodeConfiguration& view) { view.SetNode(node); });
}

// The weak pointer only tells whether the node lives and does not keep it alive, so the reference
// is good only while the key is held.
TmComponent& ComTestTreeNodeConfiguration::Node() const {
    if (!node_ || alive_.expired()) ComInstrumentErrorInfo::Throw(E_POINTER);
    return *node_;
}

// Nodes are removed under the key, so the node is looked at only once the
// key is held; the manager, kept from the view's making, outlives every
// node of its tree. A view whose node is gone does not wait for the key.
template <class Body>
void ComTestTreeNodeConfiguration::UnderKey(Body&& body) {
    // The result is dropped on purpose: this call only throws early, and it also keeps a view
    // without a node from asking for a key with a null manager.
    Node();
    DbAccessKey key(manager_);
    // Checked a second time because the node may have been removed while this thread waited for
    // the key.
    body(Node());
}

// A null out-pointer is refused before the key is asked for. *out is set to null before the body
// runs, so a body that throws leaves null there and not a stale pointer.
template <class Out, class Body>
HRESULT ComTestTreeNodeConfiguration::Answer(Out** out, Body&& body) {
    return Frame(ITestTreeNodeConfiguration::iid, [&] {
        RequireOut(out);
        UnderKey([&](TmComponent& node) {
            *out = nullptr;
            *out = body(node);
        });
    });
}

HRESULT ComTestTreeNodeConfiguration::AddChild(ETestTreeNodeType nodeType, LONG first, LONG second, LONG third,
                                               LONG fourth, LONG fifth, ITestTreeNodeConfiguration** child) {
    return Answer(child, [&](TmComponent& node) {
        TmComponent* made = nullptr;
        RequireDone(node.AddChild(InfoOf(nodeType, first, second, third, fourth, fifth), &made));
        // A done result without a node would otherwise give the client a view that fails on its
        // first use.
        if (!made) ComInstrumentErrorInfo::Throw(E_POINTER);
        return ViewOf(made);
    });
}

HRESULT ComTestTreeNodeConfiguration::RemoveChild(ETestTreeNodeType nodeType, LONG first, LONG second, LONG third,
                                                  LONG fourth, LONG fifth) {
    return Frame(ITestTreeNodeConfiguration::iid, [&] {
        UnderKey([&](TmComponent& node) {
            RequireDone(node.RemoveChild(InfoOf(nodeType, first, second, third, fourth, fifth)));
        });
    });
}

HRESULT ComTestTreeNodeConfiguration::ModifyNodePosition(LONG first, LONG second, LONG third, LONG fourth,
                                                         LONG fifth) {
    return Frame(ITestTreeNodeConfiguration::iid, [&] {
        UnderKey([&](TmComponent& node) {
            RequireDone(node.ModifyPosition(PositionIntoTree(first, second, third, fourth, fifth)));
        });
    });
}

HRESULT ComTestTreeNodeConfiguration::get_NodeInformation(ITestTreeNodeInformation** information) {
    return Answer(information, [](TmComponent& node) -> ITestTreeNodeInformation* {
        // The record is taken by value under the key, so the snapshot does not depend on the node
        // afterwards.
        const TmLayerInfo info = node.GetLayerInfo();
        return Made<ComTestTreeNodeInformation>([&](ComTestTreeNodeInformation& made) { made.SetLayerInfo(info); });
    });
}

HRESULT ComTestTreeNodeConfiguration::get_Parent(ITestTreeNodeConfiguration** parent) {
    return Answer(parent, [](TmComponent& node) {
        TmComponent* above = node.GetParent();
        // A node without a parent, such as the top of the tree, answers E_POINTER and not a null
        // parent with success.
        if (!above) ComInstrumentErrorInfo::Throw(E_POINTER);
        return ViewOf(above);
    });
}

HRESULT ComTestTreeNodeConfiguration::get_ActiveChildren(ITestTreeNodeConfigurationList** children) {
    return Answer(children, [](TmComponent& node) -> ITestTreeNodeConfigurationList* {
        // The plain pointers are good only while the key is held; each view made from them below
        // keeps its own liveness check.
        std::list<TmComponent*> active;
        node.GetActiveChildren(active, TmBoth);
        return MadeList<ComTestTreeNodeConfigurationList, ComTestTreeNodeConfiguration>(
            active, [](ComTestTreeNodeConfiguration& view, TmComponent* child) { view.SetNode(child); });
    });
}

HRESULT ComTestTreeNodeConfiguration::get_AvailableChildren(ITestTreeChildNodeAvailabilityList** children) {
    return Answer(children, [](TmComponent& node) -> ITestTreeChildNodeAvailabilityList* {
        std::list<TmChildLayerAvailability> available;
        node.GetAvailableChildren(available, TmBoth);
        return MadeList<ComTestTreeChildNodeAvailabilityList, ComTestTreeChildNodeAvailability>(
            available, [](ComTestTreeChildNodeAvailability& item, const TmChildLayerAvailability& a) {
                item.SetAvailability(a);
            });
    });
}

}  // namespace quor::transport
