#include "instruments/transport/server/tools/pirrow_demo_support.h"

#include <condition_variable>
#include <cstdio>
#include <utility>
#include <mutex>
#include <thread>

#include "instruments/transport/test_case/host/test_case_interfaces.h"
#include "instruments/transport/test_model/tree_item_interfaces.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/framework/application/apf_test_application.h"
#include "outside/module_peer/module_peer.h"
#include "platform/com/connection_point.h"

namespace pirrow_demo {

namespace {

// Waits, 60 s at the most, for the instrument to report state 2 (ready).
class ReadySink : public quor::com::ComObject<ReadySink, Tavrick::IInstrumentEvents> {
public:
    HRESULT InstrumentStateChanged(LONG state) override {
        std::lock_guard hold(lock_);
        state_ = state;
        changed_.notify_all();
        return S_OK;
    }
    HRESULT InstrumentStateTextChanged(BSTR) override { return S_OK; }
    bool WaitUntilReady() {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(60), [&] { return state_ == 2; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    LONG state_ = 0;
};

bool Offers(ITestTreeNodeConfiguration& node, int type) {
    CComPtr<ITestTreeChildNodeAvailabilityList> available;
    LONG count = 0;
    if (FAILED(node.get_AvailableChildren(&available.p)) || FAILED(available->get_Count(&count))) return false;
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IDispatch> item;
        available->get_Item(i, &item.p);
        CComQIPtr<ITestTreeChildNodeAvailability> child(item.p);
        ETestTreeNodeType offered{};
        if (child && SUCCEEDED(child->get_NodeType(&offered)) && static_cast<int>(offered) == type) return true;
    }
    return false;
}

}  // namespace

bool WaitForOffer(ITestTreeNodeConfiguration& node, int type) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Offers(node, type)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

CComPtr<ITestConfiguration> PlaceStm16WithPattern(quor::transport::IPirrow& pirrow, const Print& print) {
    CComPtr<IDispatch> found;
    CComBSTR key(u"/Pirrow/Test[@id='1']/Configuration");
    pirrow.GetInterfaceInstance(key, &found.p);
    CComQIPtr<ITestConfiguration> configuration(found.p);
    CComPtr<ITestTreeNodeConfiguration> root;
    CComPtr<ITestTreeNodeConfigurationList> tests;
    CComPtr<IDispatch> item;
    if (!configuration || FAILED(configuration->get_RootTestTreeNode(&root.p)) ||
        FAILED(root->get_ActiveChildren(&tests.p)) || FAILED(tests->get_Item(1, &item.p)))
        return nullptr;
    CComQIPtr<ITestTreeNodeConfiguration> node(item.p);
    if (!node) return nullptr;
    WaitForOffer(*node, 6);
    // Node type and second position of each level, one-based.
    constexpr std::pair<int, LONG> kLevels[] = {{6, 0}, {7, 0}, {16, 1}, {46, 0}};
    constexpr const char* kNames[] = {"optical at 1", "STM-16 at 1", "AU-4 at (1, 1)", "pattern at 1"};
    for (std::size_t level = 0; level < std::size(kLevels); ++level) {
        CComPtr<ITestTreeNodeConfiguration> child;
        const auto [type, second] = kLevels[level];
        const HRESULT result = node->AddChild(static_cast<ETestTreeNodeType>(type), 1, second, 0, 0, 0, &child.p);
        char text[96];
        std::snprintf(text, sizeof text, "AddChild %s: 0x%X", kNames[level], static_cast<unsigned>(result));
        print(text);
        if (FAILED(result) || !child) return nullptr;
        node = child;
    }
    return CComPtr<ITestConfiguration>(configuration.p);
}

bool PlaceLine(quor::transport::ComPirrow& instrument, const Print& print) {
    CComPtr<ITestConfiguration> configuration =
        PlaceStm16WithPattern(static_cast<quor::transport::IPirrow&>(instrument), print);
    if (!configuration) return false;
    print("Mount: " + Hex(static_cast<unsigned>(configuration->Mount())));
    return true;
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

int RunInstrument(ModulePeer& peer, const Print& print, const std::function<int(quor::transport::ComPirrow&)>& walk) {
    CComPtr<quor::transport::ComPirrow> instrument;
    if (FAILED(quor::transport::ComPirrow::CreateInstance(&instrument.p))) {
        print("The instrument object could not be made");
        return 1;
    }
    CComPtr<ReadySink> sink;
    ReadySink::CreateInstance(&sink.p);
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    CComQIPtr<IConnectionPointContainer> container(static_cast<quor::transport::IPirrow*>(instrument.p));
    if (!container || FAILED(container->FindConnectionPoint(Tavrick::IInstrumentEvents::iid, &point.p)) ||
        FAILED(point->Advise(static_cast<Tavrick::IInstrumentEvents*>(sink.p), &cookie))) {
        print("The instrument's state events could not be advised");
        return 1;
    }
    CComBSTR name(u"Transport Test Set"), options(quor::com::to_utf16("/IP:" + peer.Address()).c_str());
    int status = 1;
    if (FAILED(static_cast<Tavrick::IInitializeInstrument*>(instrument.p)->Initialize(name, options)))
        print("Initialize was refused");
    else if (!sink->WaitUntilReady())
        print("The instrument did not become ready");
    else
        status = walk(*instrument);
    point->Unadvise(cookie);
    instrument.Release();
    print("Released the instrument");
    return status;
}

int Received(ModulePeer& peer, const std::string& key) {
    int count = 0;
    for (const ModulePeer::Message& message : peer.Messages()) count += message.key == key;
    return count;
}

void Place(ApfTestApplication& layer, DbOwner& owner, std::uint8_t mapping) {
    layer.GetAppParam()->RegisterOwner(&owner);
    layer.GetAppParam()->SetReserved(true);
    layer.GetAppParam()->SetCoupled(true);
    layer.GetAppParam()->SetMapping(mapping);
    layer.GetAppParam()->SetStandard(3);
}

}  // namespace pirrow_demo
