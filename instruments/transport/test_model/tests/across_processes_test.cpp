// The tree reached from another process: this test program is the client;
// the test local server holds a demo instrument, whose test configuration,
// tree views and lists come here only as proxies.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/transport/test_model/tests/local_server/tree_instrument.h"
#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/guid_text.h"
#include "platform/com/object.h"
#include "platform/com/tests/registry_root.h"

namespace {

using Strings = std::vector<std::string>;

// The returned pointer owns the reference that QueryInterface adds. It is null when the object is
// null or does not offer the interface, so callers test it instead of a result code.
template <class T>
CComPtr<T> As(IUnknown* object) {
    CComPtr<T> typed;
    if (object) object->QueryInterface(T::iid, reinterpret_cast<void**>(&typed.p));
    return typed;
}

// A missing list or a failed count gives the single text "no list", so a comparison fails visibly
// instead of passing for an empty list.
Strings PathsOf(IDispatch* list_dispatch) {
    Strings paths;
    CComPtr<ITestTreeNodeDataPathList> list = As<ITestTreeNodeDataPathList>(list_dispatch);
    LONG count = 0;
    if (!list || FAILED(list->get_Count(&count))) return {"no list"};
    // The collection counts from one, so the last valid index equals the count.
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IDispatch> item;
        list->get_Item(i, &item.p);
        CComPtr<ITestTreeNodeDataPath> path = As<ITestTreeNodeDataPath>(item.p);
        BSTR text = nullptr;
        if (path) path->get_DataPath(&text);
        paths.push_back(quor::com::to_utf8(quor::com::bstr_view(text)));
        // The string belongs to the caller once it is returned. SysFreeString accepts the null
        // that is left when the item was no path.
        SysFreeString(text);
    }
    return paths;
}

// Reads each event's paths while its call lasts: the list lives in the server.
class TreeEvents : public quor::com::ComObject<TreeEvents, ITestConfigurationEvents> {
public:
    // Holds plain copies, so the test can look at an event after the call that brought it has
    // ended.
    struct Event {
        DISPID id;
        Strings paths;
        LONG layer;
    };
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        // Dispatch arguments arrive in reverse order: index 1 is the first argument, the path
        // list, and index 0 the second, the layer.
        if (!params || params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
        // The paths are read before the lock is taken, because reading them calls back into the
        // server and the lock should not be held across those calls.
        Event event{id, PathsOf(params->rgvarg[1].pdispVal), params->rgvarg[0].lVal};
        {
            std::lock_guard hold(lock_);
            events_.push_back(std::move(event));
        }
        // Notifying after the lock is released lets the waiting thread take it at once.
        changed_.notify_all();
        return S_OK;
    }
    // Returns a copy of the events seen so far, after ten seconds at the latest. A timeout is not
    // reported, so the caller must check the size before indexing.
    std::vector<Event> WaitFor(std::size_t count) {
        std::unique_lock hold(lock_);
        changed_.wait_for(hold, std::chrono::seconds(10), [&] { return events_.size() >= count; });
        return events_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

class TreeAcrossProcesses : public quor::com::testing::RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        MarshalTreeInterfaces();
        quor::com::reg::Batch batch;
        // COM finds the program to start through this key, so it has to be written before the test
        // body creates the instrument.
        batch.text(HKEY_CLASSES_ROOT, "CLSID\\" + quor::com::to_string(kTreeInstrumentClass) + "\\LocalServer32", "",
                   QUOR_TREE_INSTRUMENT_SERVER);
        ASSERT_EQ(batch.result, S_OK);
    }
};

TEST_F(TreeAcrossProcesses, AClientBuildsATreeAndHearsOfEachChange) {
    CComPtr<quor::transport::IPirrow> instrument;
    // Asking for a local server alone rules out an in-process object, so the calls that follow
    // cross the process boundary.
    ASSERT_EQ(CoCreateInstance(kTreeInstrumentClass, nullptr, CLSCTX_LOCAL_SERVER, quor::transport::IPirrow::iid,
                               reinterpret_cast<void**>(&instrument.p)),
              S_OK);
    CComPtr<IDispatch> found;
    CComBSTR key(u"/Pirrow/Test[@id='1']/Configuration");
    ASSERT_EQ(instrument->GetInterfaceInstance(key, &found.p), S_OK);
    CComPtr<ITestConfiguration> configuration = As<ITestConfiguration>(found.p);
    ASSERT_NE(configuration.p, nullptr);
    CComPtr<TreeEvents> sink;
    TreeEvents::CreateInstance(&sink.p);
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    {
        CComPtr<IConnectionPointContainer> container = As<IConnectionPointContainer>(configuration.p);
        ASSERT_NE(container.p, nullptr);
        ASSERT_EQ(container->FindConnectionPoint(ITestConfigurationEvents::iid, &point.p), S_OK);
        // The sink is connected before the first change, or the event for the added node would be
        // missed. The cookie is needed again to disconnect.
        ASSERT_EQ(point->Advise(static_cast<ITestConfigurationEvents*>(sink.p), &cookie), S_OK);
    }

    CComPtr<ITestTreeNodeConfiguration> root, test, bnc;
    ASSERT_EQ(configuration->get_RootTestTreeNode(&root.p), S_OK);
    {
        CComPtr<ITestTreeNodeConfigurationList> tests;
        CComPtr<IDispatch> item;
        ASSERT_EQ(root->get_ActiveChildren(&tests.p), S_OK);
        ASSERT_EQ(tests->get_Item(1, &item.p), S_OK);
        test = As<ITestTreeNodeConfiguration>(item.p);
        ASSERT_NE(test.p, nullptr);
    }
    ASSERT_EQ(test->AddChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0, &bnc.p), S_OK);
    // One added node brings three paths, two of them receiving. The order counts, as the lists are
    // compared element by element.
    const Strings paths{"/Pirrow/Test[@id='1']/Bnc[@id='1'][@dir='Rx']/",
                        "/Pirrow/Test[@id='1']/Bnc[@id='1'][@dir='Tx']/",
                        "/Pirrow/Test[@id='1']/Bnc[@id='2'][@dir='Rx']/"};
    {
        CComPtr<ITestTreeNodeInformation> information;
        CComPtr<ITestTreeNodeDataPathList> list;
        ASSERT_EQ(bnc->get_NodeInformation(&information.p), S_OK);
        ASSERT_EQ(information->get_DatapathList(&list.p), S_OK);
        EXPECT_EQ(PathsOf(list.p), paths);
    }
    ASSERT_EQ(test->RemoveChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0), S_OK);

    const auto events = sink->WaitFor(2);
    // Stops the test here after a timeout, before the events are indexed below.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, ITestConfigurationEvents::DISPID_NodeAdded);
    EXPECT_EQ(events[0].paths, paths);
    // The layer reported is the node type that was passed to AddChild.
    EXPECT_EQ(events[0].layer, 4);
    EXPECT_EQ(events[1].id, ITestConfigurationEvents::DISPID_NodeRemoved);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

}  // namespace
