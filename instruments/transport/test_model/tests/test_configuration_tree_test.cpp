/*
 * Drives the tree through the handler's COM configuration and listens to it at the same time. A
 * sink is advised first, then node views are fetched by key, and a child is added to and removed
 * from the test's view; the sink's two recorded calls must mirror those changes in order. The sink
 * is unadvised last, with the cookie that advising gave.
 */
#include <gtest/gtest.h>

#include "instruments/transport/server/test_case_host/com_test_configuration.h"
#include "instruments/transport/server/test_case_host/tests/event_sink_fixture.h"
#include "instruments/transport/test_model/tests/tree_fixture.h"

namespace {

using tree_testing::TmTreeTest;

// The handler's test configuration works over the tree: its views, and the
// tree's change events as its own.
TEST_F(TmTreeTest, TheTestConfigurationShowsTheTreeAndItsChanges) {
    ITestConfiguration* configuration = static_cast<ITestConfiguration*>(handler->GetComConfiguration());
    ASSERT_NE(configuration, nullptr);
    CComPtr<IDispatch> registered;
    host->GetInterfaceManager()->GetInterface("/Pirrow/Test[@id='1']/Configuration", &registered.p);
    EXPECT_NE(registered.p, nullptr) << "clients find it under the test's path";
    using Sink = host_testing::EventSink<ITestConfigurationEvents>;
    CComPtr<Sink> sink;
    Sink::CreateInstance(&sink.p);
    const DWORD cookie = host_testing::Advise<ITestConfigurationEvents>(configuration, sink.p);
    ASSERT_NE(cookie, 0u);

    CComPtr<ITestTreeNodeConfiguration> test;
    CComBSTR key(u"/Pirrow/Test[@id='1']/");
    ASSERT_EQ(configuration->GetTestTreeNode(key, &test.p), S_OK);
    CComPtr<ITestTreeNodeConfiguration> none;
    CComBSTR unknown(u"/Pirrow/Nothing/");
    EXPECT_EQ(configuration->GetTestTreeNode(unknown, &none.p), E_FAIL);
    CComPtr<ITestTreeNodeConfiguration> root;
    ASSERT_EQ(configuration->get_RootTestTreeNode(&root.p), S_OK);
    CComPtr<ITestTreeNodeConfiguration> parent;
    EXPECT_EQ(root->get_Parent(&parent.p), E_POINTER) << "the root view";

    CComPtr<ITestTreeNodeConfiguration> bnc;
    // Both calls name the child by the same six arguments, so the removal meets the child just
    // added.
    ASSERT_EQ(test->AddChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0, &bnc.p), S_OK);
    ASSERT_EQ(test->RemoveChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0), S_OK);
    // One call is due per change; the count is asserted before calls[0] and calls[1] are read.
    const auto calls = sink->WaitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, ITestConfigurationEvents::DISPID_NodeAdded);
    // The event carries the 4 that was passed to AddChild.
    EXPECT_EQ(calls[0].last_long, 4) << "the node type as the layer";
    EXPECT_EQ(calls[1].id, ITestConfigurationEvents::DISPID_NodeRemoved);
    host_testing::Unadvise<ITestConfigurationEvents>(configuration, cookie);
}

}  // namespace
