/*
 * Runs a demonstration against an instrument object in this process that talks to a module peer.
 * RunOverPeer starts the peer and passes control to RunInstrument, which creates the instrument,
 * subscribes to its state events, initialises it and calls the walk once it is ready. The walk
 * then builds and mounts a test tree with PlaceInTree or PlaceLine and plays the module's part
 * with Report. Refused steps are mostly told by a printed line and a null, false or 1, and
 * RunOverPeer turns exceptions into the same result.
 */
#include "instruments/transport/server/tools/pirrow_demo_support.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/server/test_case_host/test_case_interfaces.h"
#include "instruments/transport/test_model/tree_item_interfaces.h"
#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/peer_settings.h"
#include "platform/com/connection_point.h"

namespace pirrow_demo {

namespace {

// Waits, 60 s at the most, for the instrument to report state 2 (ready).
class ReadySink : public quor::com::ComObject<ReadySink, Tavrick::IInstrumentEvents> {
public:
    // May arrive on another thread than the one waiting, so the state changes under the lock. Each
    // change wakes the waiter, whose predicate picks out state 2.
    HRESULT InstrumentStateChanged(LONG state) override {
        std::lock_guard hold(lock_);
        state_ = state;
        changed_.notify_all();
        return S_OK;
    }
    HRESULT InstrumentStateTextChanged(BSTR) override { return S_OK; }
    bool WaitUntilReady() {
        std::unique_lock hold(lock_);
        // The predicate is tested before the first wait, so a ready state reported earlier is not
        // missed. It looks at the latest state only, and at the timeout the result is whatever the
        // predicate says then.
        return changed_.wait_for(hold, std::chrono::seconds(60), [&] { return state_ == 2; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    LONG state_ = 0;
};

constexpr char16_t kConfigurationKey[] = u"/Pirrow/Test[@id='1']/Configuration";

// A failed call counts as not offered, which lets WaitForOffer simply ask again while the node is
// not yet able to answer.
bool Offers(ITestTreeNodeConfiguration& node, int type) {
    CComPtr<ITestTreeChildNodeAvailabilityList> available;
    LONG count = 0;
    if (FAILED(node.get_AvailableChildren(&available.p)) || FAILED(available->get_Count(&count))) return false;
    // The list is one-based: with a count of 3 the items are 1, 2 and 3.
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IDispatch> item;
        available->get_Item(i, &item.p);
        // Null when the item could not be fetched or lacks the interface; such an item is skipped
        // by the test of `child` below.
        CComQIPtr<ITestTreeChildNodeAvailability> child(item.p);
        ETestTreeNodeType offered{};
        if (child && SUCCEEDED(child->get_NodeType(&offered)) && static_cast<int>(offered) == type) return true;
    }
    return false;
}

// A child added one-based at (1, second); null when refused.
CComPtr<ITestTreeNodeConfiguration> AddAt(ITestTreeNodeConfiguration& parent, int type, LONG second,
                                          const Print& print, const char* what) {
    CComPtr<ITestTreeNodeConfiguration> child;
    // The first index is fixed at 1 and the last three at 0, so the step {16, 1, ...} asks for
    // type 16 at (1, 1, 0, 0, 0).
    const HRESULT result = parent.AddChild(static_cast<ETestTreeNodeType>(type), 1, second, 0, 0, 0, &child.p);
    // Printed for success and refusal alike; the cast to unsigned shows a failure code by its bit
    // pattern, such as 0x80004005.
    print(std::string("AddChild ") + what + ": " + Hex(static_cast<unsigned>(result)));
    return SUCCEEDED(result) ? child : CComPtr<ITestTreeNodeConfiguration>();
}

}  // namespace

std::string Hex(unsigned value, int digits) {
    char text[16];
    // `digits` is a minimum filled with zeros: 255 gives 0xFF with 1 and 0x00FF with 4. A full
    // 32-bit value takes 10 characters, well within the buffer.
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

bool WaitForOffer(ITestTreeNodeConfiguration& node, int type) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The node is asked before the clock is looked at, so an offer already there returns at once
    // and at least one attempt is made.
    while (!Offers(node, type)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void Report(ModulePeer& peer, DbObject& record) {
    std::vector<char> buffer(4096);
    // The stream writes into `buffer`, so the buffer has to outlive it, and a record has these
    // 4096 bytes to fit in.
    DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    record.Serialize(body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
    // Takes only the bytes written, not the whole buffer.
    const std::vector<std::uint8_t> report(bytes, bytes + body.GetSize());
    const std::string key = record.GetIdentifier().GetFullName();
    // The body is stored before the update goes out, so the peer already holds the new value when
    // the instrument hears of it.
    peer.SetBody(key, report);
    peer.Send(ModulePeer::Update, key, report);
}

bool PlaceInTree(quor::transport::IPirrow& pirrow, const Print& print, bool in_au4, std::span<const TreeStep> below) {
    CComPtr<IDispatch> found;
    CComBSTR key(kConfigurationKey);
    pirrow.GetInterfaceInstance(key, &found.p);
    CComQIPtr<ITestConfiguration> configuration(found.p);
    CComPtr<ITestTreeNodeConfiguration> root;
    CComPtr<ITestTreeNodeConfigurationList> tests;
    CComPtr<IDispatch> item;
    // The chain stops at the first failure, so no call is made through a pointer that an earlier
    // one left null. A failed GetInterfaceInstance shows here as a null `configuration`. Item 1 is
    // the first test below the root.
    if (!configuration || FAILED(configuration->get_RootTestTreeNode(&root.p)) ||
        FAILED(root->get_ActiveChildren(&tests.p)) || FAILED(tests->get_Item(1, &item.p)))
        return false;
    CComPtr<ITestTreeNodeConfiguration> node;
    if (CComQIPtr<ITestTreeNodeConfiguration> test{item.p}) node = test;
    // The test offers its connectors once the module's inventory has come.
    const std::span<const TreeStep> first = in_au4 ? std::span<const TreeStep>(kAu4Line) : below;
    // The result is not used: after a timeout the first AddChild is tried all the same, and its
    // answer decides.
    if (node && !first.empty()) WaitForOffer(*node, first.front().type);
    // Each node added becomes the parent of the next. A refusal makes `node` null, which skips the
    // remaining steps and ends in false below. For PlaceLine the path is optical, STM-16, AU-4,
    // pattern.
    const auto place = [&](std::span<const TreeStep> steps) {
        for (const TreeStep& step : steps)
            if (node) node = AddAt(*node, step.type, step.second, print, step.what);
    };
    if (in_au4) place(kAu4Line);
    place(below);
    if (!node) return false;
    print("Mount: " + Hex(static_cast<unsigned>(configuration->Mount())));
    return true;
}

bool PlaceLine(quor::transport::IPirrow& pirrow, const Print& print) {
    constexpr TreeStep kPattern[] = {{46, 0, "pattern at 1"}};
    return PlaceInTree(pirrow, print, true, kPattern);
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
    // Subscribed before Initialize, so that no state event of the start is lost.
    if (!container || FAILED(container->FindConnectionPoint(Tavrick::IInstrumentEvents::iid, &point.p)) ||
        FAILED(point->Advise(static_cast<Tavrick::IInstrumentEvents*>(sink.p), &cookie))) {
        print("The instrument's state events could not be advised");
        return 1;
    }
    CComBSTR name(u"Transport Test Set"), options(quor::com::to_utf16("/IP:" + peer.Address()).c_str());
    // Stays 1 when Initialize is refused or the wait runs out; only the walk can replace it.
    int status = 1;
    if (FAILED(static_cast<Tavrick::IInitializeInstrument*>(instrument.p)->Initialize(name, options)))
        print("Initialize was refused");
    else if (!sink->WaitUntilReady())
        print("The instrument did not become ready");
    else
        status = walk(*instrument);
    // Ends the subscription before the instrument pointer is dropped.
    point->Unadvise(cookie);
    instrument.Release();
    print("Released the instrument");
    return status;
}

int Received(ModulePeer& peer, const std::string& key) {
    int count = 0;
    // Counts by key alone, whatever the kind of message; each comparison adds 1 or 0.
    for (const ModulePeer::Message& message : peer.Messages()) count += message.key == key;
    return count;
}

void Place(ApfTestApplication& layer, DbOwner& owner, std::uint8_t mapping) {
    layer.GetAppParam()->RegisterOwner(&owner);
    // Only the owner and the mapping vary with the caller; both flags and standard 3 are the same
    // for each placement.
    layer.GetAppParam()->SetReserved(true);
    layer.GetAppParam()->SetCoupled(true);
    layer.GetAppParam()->SetMapping(mapping);
    layer.GetAppParam()->SetStandard(3);
}

int RunOverPeer(const std::string& config, const Print& print,
                const std::function<int(quor::transport::ComPirrow&, ModulePeer&)>& walk) {
    try {
        // Declared ahead of the run, so the peer outlives the instrument pointers held in
        // RunInstrument. What its start, its settings or the walk throw as a std::exception ends
        // in the handler below.
        ModulePeer peer;
        ApplyModulePeerSettings(peer, config);
        print("The module peer listens on " + peer.Address());
        return RunInstrument(peer, print, [&](quor::transport::ComPirrow& instrument) { return walk(instrument, peer); });
    } catch (const std::exception& failure) {
        print(std::string("The demonstration failed: ") + failure.what());
        return 1;
    }
}

}  // namespace pirrow_demo
