/*
 * Drives a test tree through its COM views and checks what a client gets back: positions, data
 * paths, child lists, refusals and error information. The fixture supplies a root and a test node;
 * RootView and TestView wrap them, and children are added and removed through those views. Views
 * are held apart from the nodes they show, so the last two tests remove a node while its view is
 * still held, first in sequence and then from a second thread. A view whose node is gone has to
 * refuse with E_POINTER.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/test_model/com/com_test_tree_child_node_availability.h"
#include "instruments/transport/test_model/com/com_test_tree_node_configuration.h"
#include "instruments/transport/test_model/com/com_test_tree_node_position.h"
#include "instruments/transport/test_model/tests/stub_layer.h"
#include "instruments/transport/test_model/tests/tree_fixture.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"

namespace {

using quor::transport::ComTestTreeChildNodeAvailability;
using quor::transport::ComTestTreeNodeConfiguration;
using tree_testing::TmTreeTest;

class TmTreeViewTest : public TmTreeTest {
protected:
    // Its races call the views from threads of their own.
    TmTreeViewTest() { LetKeyGo(); }
    CComPtr<ITestTreeNodeConfiguration> RootView() {
        CComPtr<ITestTreeNodeConfiguration> view;
        // Writing to the raw member p takes over the pointer without adding a reference, and
        // CComPtr releases it at the end. ViewOf must therefore answer a reference that the caller
        // owns.
        view.p = ComTestTreeNodeConfiguration::ViewOf(&Root());
        return view;
    }
    CComPtr<ITestTreeNodeConfiguration> TestView() {
        CComPtr<ITestTreeNodeConfiguration> view;
        view.p = ComTestTreeNodeConfiguration::ViewOf(&Test());
        return view;
    }
    static std::vector<LONG> Levels(ITestTreeNodePosition& position) {
        // The levels start at 0 and the results of the getters are not checked. No expected list
        // here contains a 0, so a getter that wrote nothing makes the comparison fail.
        std::vector<LONG> levels(5);
        position.get_FirstLevelNumber(&levels[0]);
        position.get_SecondLevelNumber(&levels[1]);
        position.get_ThirdLevelNumber(&levels[2]);
        position.get_FourthLevelNumber(&levels[3]);
        position.get_FifthLevelNumber(&levels[4]);
        return levels;
    }
    template <class List>
    static LONG CountOf(List& list) {
        // Starts at -1 so that a getter that wrote nothing is not mistaken for an empty list.
        LONG count = -1;
        list.get_Count(&count);
        return count;
    }
};

TEST_F(TmTreeViewTest, AnAddedChildReadsBackItsOneBasedPositionAndItsPaths) {
    CComPtr<ITestTreeNodeConfiguration> bnc;
    ASSERT_EQ(TestView()->AddChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0, &bnc.p), S_OK);
    CComPtr<ITestTreeNodeInformation> information;
    ASSERT_EQ(bnc->get_NodeInformation(&information.p), S_OK);
    ETestTreeNodeType type{};
    information->get_NodeType(&type);
    EXPECT_EQ(type, 4);
    CComPtr<ITestTreeNodePosition> position;
    ASSERT_EQ(information->get_NodePosition(&position.p), S_OK);
    // The child was added at 1, 0, 0, 0, 0; the unused levels passed as 0 read back as -1.
    EXPECT_EQ(Levels(*position), (std::vector<LONG>{1, -1, -1, -1, -1}));
    CComPtr<ITestTreeNodeDataPathList> paths;
    ASSERT_EQ(information->get_DatapathList(&paths.p), S_OK);
    ASSERT_EQ(CountOf(*paths), 3);
    CComPtr<IDispatch> first;
    // Items count from 1 and come as IDispatch, so the typed interface has to be asked for before
    // the path can be read.
    ASSERT_EQ(paths->get_Item(1, &first.p), S_OK);
    CComPtr<ITestTreeNodeDataPath> path;
    first->QueryInterface(ITestTreeNodeDataPath::iid, reinterpret_cast<void**>(&path.p));
    BSTR text = nullptr;
    ASSERT_EQ(path->get_DataPath(&text), S_OK);
    EXPECT_EQ(std::u16string(quor::com::bstr_view(text)), u"/Pirrow/Test[@id='1']/Bnc[@id='1'][@dir='Rx']/");
    // The caller owns the string that get_DataPath hands out.
    SysFreeString(text);
}

TEST_F(TmTreeViewTest, EveryRefusalIsAPointerErrorWithTheViewsErrorSource) {
    CComPtr<ITestTreeNodeConfiguration> test = TestView();
    CComPtr<ITestTreeNodeConfiguration> child;
    EXPECT_EQ(test->AddChild(static_cast<ETestTreeNodeType>(7), 1, 0, 0, 0, 0, &child.p), E_POINTER);
    // The error object belongs to the calling thread and is handed over by this call, so it is
    // fetched straight after the one refusal it should describe.
    CComPtr<IErrorInfo> error;
    ASSERT_EQ(GetErrorInfo(0, &error.p), S_OK);
    BSTR source = nullptr;
    error->GetSource(&source);
    EXPECT_EQ(std::u16string(quor::com::bstr_view(source)), u"Quor.Pirrow.ComTestTreeNodeConfiguration.1");
    SysFreeString(source);
    // Type 4 at position 1 is accepted in the test above, so this refusal comes from position 2
    // and the next one from the null result pointer.
    EXPECT_EQ(test->AddChild(static_cast<ETestTreeNodeType>(4), 2, 0, 0, 0, 0, &child.p), E_POINTER);
    EXPECT_EQ(test->AddChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0, nullptr), E_POINTER);
    // Nothing was added, so there is no child to remove.
    EXPECT_EQ(test->RemoveChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0), E_POINTER);
    EXPECT_EQ(test->ModifyNodePosition(1, 0, 0, 0, 0), E_POINTER);
    // The refused calls must leave no trace: the tree still has just two keys.
    EXPECT_EQ(Keys().size(), 2u);
    CComPtr<ITestTreeNodeConfiguration> parent;
    // The root has no parent; the call refuses and leaves the result pointer null.
    EXPECT_EQ(RootView()->get_Parent(&parent.p), E_POINTER);
    EXPECT_EQ(parent.p, nullptr);
}

TEST_F(TmTreeViewTest, ParentsAreNewViewsAndListsFollowTheCollectionRules) {
    CComPtr<ITestTreeNodeConfiguration> test = TestView();
    CComPtr<ITestTreeNodeConfiguration> one, two;
    ASSERT_EQ(test->get_Parent(&one.p), S_OK);
    ASSERT_EQ(test->get_Parent(&two.p), S_OK);
    // Two calls for the same parent give two objects, so a client cannot tell by comparing
    // pointers whether two views show the same node.
    EXPECT_NE(one.p, two.p);
    CComPtr<ITestTreeNodeInformation> information;
    one->get_NodeInformation(&information.p);
    // Preset to -1 because the expected type is 0, which an untouched zero would also satisfy.
    ETestTreeNodeType type = static_cast<ETestTreeNodeType>(-1);
    information->get_NodeType(&type);
    EXPECT_EQ(type, 0) << "the root";

    CComPtr<ITestTreeNodeConfigurationList> active;
    ASSERT_EQ(test->get_ActiveChildren(&active.p), S_OK);
    // Having no children is not an error: the list is still handed out, with a count of 0.
    EXPECT_EQ(CountOf(*active), 0);
    CComPtr<ITestTreeChildNodeAvailabilityList> available;
    ASSERT_EQ(test->get_AvailableChildren(&available.p), S_OK);
    ASSERT_EQ(CountOf(*available), 3);
    CComPtr<IDispatch> item;
    // Index 0 is an invalid argument because counting starts at 1, while 4, the first index past
    // the three items, is a plain failure.
    EXPECT_EQ(available->get_Item(0, &item.p), E_INVALIDARG);
    EXPECT_EQ(available->get_Item(4, &item.p), E_FAIL);
    ASSERT_EQ(available->get_Item(1, &item.p), S_OK);
    CComPtr<ITestTreeChildNodeAvailability> optical;
    item->QueryInterface(ITestTreeChildNodeAvailability::iid, reinterpret_cast<void**>(&optical.p));
    CComPtr<ITestTreeNodePosition> maximum;
    ASSERT_EQ(optical->get_MaximumPosition(&maximum.p), S_OK);
    EXPECT_EQ(Levels(*maximum), (std::vector<LONG>{1, -1, -1, -1, -1}));
}

TEST_F(TmTreeViewTest, AStoredMaximumOfZeroReadsMinusOne) {
    CComPtr<ComTestTreeChildNodeAvailability> availability;
    ASSERT_EQ(ComTestTreeChildNodeAvailability::CreateInstance(&availability.p), S_OK);
    TmChildLayerAvailability copied;
    // Both 0 and -1 are stored here, and both must read as -1: 3, 0, -1, 0, 2 becomes 3, -1, -1,
    // -1, 2.
    copied.SetMaximumPosition(TmPosition(3, 0, -1, 0, 2));
    availability->SetAvailability(copied);
    CComPtr<ITestTreeNodePosition> maximum;
    ASSERT_EQ(availability->get_MaximumPosition(&maximum.p), S_OK);
    EXPECT_EQ(Levels(*maximum), (std::vector<LONG>{3, -1, -1, -1, 2}));
    EXPECT_EQ(availability->get_MaximumPosition(nullptr), E_POINTER);
}

TEST_F(TmTreeViewTest, AViewAnswersItsOwnIdentityOnly) {
    CComPtr<ITestTreeNodeConfiguration> view = RootView();
    CComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(view->QueryInterface(ISupportErrorInfo::iid, reinterpret_cast<void**>(&errors.p)), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(ITestTreeNodeConfiguration::iid), S_OK);
    EXPECT_NE(errors->InterfaceSupportsErrorInfo(ITestTreeNodeInformation::iid), S_OK);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(view->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container.p)), S_OK);
    CComPtr<IConnectionPoint> point;
    // The container exists but has no connection point for this interface, and this is the
    // standard COM result for that.
    EXPECT_EQ(container->FindConnectionPoint(ITestTreeNodeConfiguration::iid, &point.p), hr(0x80040200));
}

TEST_F(TmTreeViewTest, AViewOfARemovedNodeAnswersPointerErrors) {
    tree_testing::StubMaker line(56);
    CComPtr<ITestTreeNodeConfiguration> bnc;
    ASSERT_EQ(TestView()->AddChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0, &bnc.p), S_OK);
    CComPtr<ITestTreeNodeConfiguration> sts;
    ASSERT_EQ(bnc->AddChild(static_cast<ETestTreeNodeType>(56), 1, 0, 0, 0, 0, &sts.p), S_OK);
    ASSERT_EQ(TestView()->RemoveChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0), S_OK);
    // The views themselves are still alive, held by bnc and sts; only the nodes behind them are
    // gone.
    CComPtr<ITestTreeNodeInformation> information;
    EXPECT_EQ(bnc->get_NodeInformation(&information.p), E_POINTER);
    EXPECT_EQ(sts->get_NodeInformation(&information.p), E_POINTER) << "its subtree went with it";
    CComPtr<ITestTreeNodeConfiguration> parent;
    EXPECT_EQ(sts->get_Parent(&parent.p), E_POINTER);
}

// A client reads a node's view while another removes the node: each call
// answers from the node or refuses with E_POINTER, never reads it freed.
TEST_F(TmTreeViewTest, CallsOnAViewRacingTheRemovalOfItsNodeNeverReadItFreed) {
    tree_testing::StubMaker line(56);
    CComPtr<ITestTreeNodeConfiguration> bnc;
    ASSERT_EQ(TestView()->AddChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0, &bnc.p), S_OK);
    // Counted over all rounds, since in a single round the removal may win before the reader gets
    // its first answer.
    std::atomic<int> answered{0};
    for (int round = 0; round < 200; ++round) {
        CComPtr<ITestTreeNodeConfiguration> sts;
        ASSERT_EQ(bnc->AddChild(static_cast<ETestTreeNodeType>(56), 1, 0, 0, 0, 0, &sts.p), S_OK);
        std::atomic<bool> started{false};
        // The reader stops only at E_POINTER, so join below returns only once the removal has
        // reached the view. The reader uses sts by reference, which is sound because sts is
        // released at the end of the round, after the join.
        std::thread reader([&] {
            started = true;
            for (;;) {
                CComPtr<ITestTreeNodeConfiguration> parent;
                const HRESULT result = sts->get_Parent(&parent.p);
                if (result == E_POINTER) return;
                EXPECT_EQ(result, S_OK);
                ++answered;
            }
        });
        while (!started) std::this_thread::yield();
        // EXPECT and not ASSERT: an early return would destroy a thread that has not been joined,
        // which ends the program.
        EXPECT_EQ(bnc->RemoveChild(static_cast<ETestTreeNodeType>(56), 1, 0, 0, 0, 0), S_OK);
        reader.join();
    }
    // Without at least one successful answer the reads would never have overlapped a live node and
    // the test would prove nothing.
    EXPECT_GT(answered, 0);
}

}  // namespace
