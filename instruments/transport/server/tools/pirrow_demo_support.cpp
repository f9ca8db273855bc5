#include "instruments/transport/server/tools/pirrow_demo_support.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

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

}  // namespace

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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

}  // namespace pirrow_demo
