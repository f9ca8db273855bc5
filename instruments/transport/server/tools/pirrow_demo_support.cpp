#include "instruments/transport/server/tools/pirrow_demo_support.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/test_case/host/test_case_interfaces.h"
#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/peer_settings.h"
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

constexpr char16_t kConfigurationKey[] = u"/Pirrow/Test[@id='1']/Configuration";

// A child added one-based at (1, second); null when refused. The first
// node of a test the instrument has just made may be refused while the
// test settles: it is asked again until it is taken, 5 s at the most.
CComPtr<ITestTreeNodeConfiguration> AddAt(ITestTreeNodeConfiguration& parent, int type, LONG second,
                                          const Print& print, const char* what, bool first) {
    CComPtr<ITestTreeNodeConfiguration> child;
    HRESULT result = E_FAIL;
    const auto add = [&] {
        result = parent.AddChild(static_cast<ETestTreeNodeType>(type), 1, second, 0, 0, 0, &child.p);
        return SUCCEEDED(result);
    };
    if (first) WaitFor(add);
    else add();
    print(std::string("AddChild ") + what + ": " + Hex(static_cast<unsigned>(result)));
    return SUCCEEDED(result) ? child : CComPtr<ITestTreeNodeConfiguration>();
}

}  // namespace

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

void Report(ModulePeer& peer, DbObject& record) {
    std::vector<char> buffer(4096);
    DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    record.Serialize(body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
    const std::vector<std::uint8_t> report(bytes, bytes + body.GetSize());
    const std::string key = record.GetIdentifier().GetFullName();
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
    if (!configuration || FAILED(configuration->get_RootTestTreeNode(&root.p)) ||
        FAILED(root->get_ActiveChildren(&tests.p)) || FAILED(tests->get_Item(1, &item.p)))
        return false;
    CComPtr<ITestTreeNodeConfiguration> node;
    if (CComQIPtr<ITestTreeNodeConfiguration> test{item.p}) node = test;
    bool first = true;
    const auto place = [&](std::span<const TreeStep> steps) {
        for (const TreeStep& step : steps)
            if (node) node = AddAt(*node, step.type, step.second, print, step.what, std::exchange(first, false));
    };
    if (in_au4) place(kAu4Line);
    place(below);
    if (!node) return false;
    print("Mount: " + Hex(static_cast<unsigned>(configuration->Mount())));
    return true;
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

int RunOverPeer(const std::string& config, const Print& print,
                const std::function<int(quor::transport::ComPirrow&, ModulePeer&)>& walk) {
    try {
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
