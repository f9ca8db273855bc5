// The test local server of a demo instrument: makes the instrument,
// initialises it in demo mode, waits until it is ready, then registers its
// class (multiple use), which hands out that instrument, and serves until
// every client has released it or ended, or until nobody has used it for a
// while. Started by activation with "-Embedding".
#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

#include "instruments/transport/server/com_pirrow.h"
#include "instruments/transport/test_model/tests/local_server/tree_instrument.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/activation.h"
#include "platform/com/call_context.h"
#include "platform/com/ccombstr.h"
#include "platform/com/class_factory.h"
#include "platform/win/program_help.h"
#include "platform/win/sync.h"

using namespace quor::com;
using quor::transport::ComPirrow;

namespace {

constexpr DWORD kIdleBound = 60000;  // a server nobody uses ends after this
constexpr DWORD kReadyBound = 30000;

// Hands out the instrument and keeps the client processes it served, so
// that the end of the last one (which releases all they held) is an event.
class InstrumentClass : public ComObject<InstrumentClass, IClassFactory> {
public:
    static constexpr bool locks_module = false;
    InstrumentClass() : all_ended_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~InstrumentClass() override { CloseHandle(all_ended_); }
    void SetInstrument(IUnknown* instrument) { instrument_ = instrument; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        {
            std::lock_guard hold(lock_);
            const CallerIdentity client = CurrentCaller();
            if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
            ResetEvent(all_ended_);
        }
        served_ = true;
        return instrument_->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    bool served() const { return served_; }
    void Ended(const CallerIdentity& client) {
        std::lock_guard hold(lock_);
        std::erase(clients_, client);
        if (served_ && clients_.empty()) SetEvent(all_ended_);
    }
    // Set once every client served has ended.
    HANDLE all_ended() const { return all_ended_; }

private:
    IUnknown* instrument_ = nullptr;
    std::atomic<bool> served_{false};
    std::mutex lock_;
    std::vector<CallerIdentity> clients_;
    HANDLE all_ended_;
};

// The references to the instrument besides the ones it began with.
ULONG References(IUnknown* instrument) {
    instrument->AddRef();
    return instrument->Release();
}

bool Ready(ComPirrow& instrument, HANDLE never) {
    for (DWORD waited = 0; waited < kReadyBound; waited += 20) {
        LONG state = 0;
        if (SUCCEEDED(static_cast<Tavrick::IInstrument&>(instrument).get_State(&state)) && state == 2) return true;
        WaitForSingleObject(never, 20);
    }
    return false;
}

}  // namespace

constexpr quor::win::ProgramHelp kTreeInstrumentHelp{
    "usage: quor_tree_instrument_server -Embedding",
    "The test local server of a demo instrument; the tree's tests start it by activation."};

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kTreeInstrumentHelp);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    MarshalTreeInterfaces();
    int code = 3;
    {
        HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        CComPtr<ComPirrow> instrument;
        CComPtr<InstrumentClass> factory;
        CComBSTR name(u"Transport Test Set"), options(u"/DEMO");
        if (FAILED(ComPirrow::CreateInstance(&instrument.p)) ||
            FAILED(static_cast<Tavrick::IInitializeInstrument&>(*instrument).Initialize(name, options)) ||
            !Ready(*instrument, never) || FAILED(InstrumentClass::ComObject::CreateInstance(&factory.p)))
            return 2;
        IUnknown* unknown = static_cast<quor::transport::IPirrow*>(instrument.p);
        factory->SetInstrument(unknown);
        const ULONG own = References(unknown);
        DWORD cookie = 0;
        if (FAILED(CoRegisterClassObject(kTreeInstrumentClass, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                         &cookie)))
            return 2;
        // Served until the clients' references are gone (a release has no
        // event: looked at every 50 ms) or every client has ended.
        const std::uint64_t ended =
            AddClientEndedHandler([&factory](const CallerIdentity& client) { factory->Ended(client); });
        DWORD waited = 0;
        while (!(factory->served() && References(unknown) <= own) && waited < kIdleBound) {
            if (WaitForSingleObject(factory->all_ended(), 50) == WAIT_OBJECT_0) break;
            waited = factory->served() ? 0 : waited + 50;
        }
        RemoveClientEndedHandler(ended);
        CoRevokeClassObject(cookie);
        code = factory->served() ? 0 : 3;
        instrument.Release();
        CloseHandle(never);
    }
    CoUninitialize();
    return code;
}
