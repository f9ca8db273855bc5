#pragma once
// The instrument object of the transport server: initialised at a module
// location or by an option text, it builds and starts its module
// application on the thread "Instrument Initialization", reports the
// states through Tavrick::IInstrumentEvents (disconnected while its module
// does not answer on the link), and relays the firmware-update
// and power-up progress of the start to IPirrowEvents.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "instruments/transport/object_model/base_object_events.h"
#include "instruments/transport/object_model/pirrow_interfaces.h"
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/runtime/velm_wrapper.h"
#include "instruments/transport/server/com_base_protocol_instrument.h"
#include "instruments/transport/server/hosted_application.h"

namespace quor::transport {

// CProxyIPirrowEvents: the two progress events, state and progress as VT_I4.
template <class T>
class CProxyIPirrowEvents : public CProxyBaseEvents<T, IPirrowEvents> {
public:
    void Fire_NotifyFwUpdateProgress(LONG progress, LONG state) {
        this->Point().fire(DISPID_NotifyFwUpdateProgress, progress, state);
    }
    void Fire_NotifyPwUpUpdateProgress(LONG progress, LONG state) {
        this->Point().fire(DISPID_NotifyPwUpUpdateProgress, progress, state);
    }

protected:
    ~CProxyIPirrowEvents() = default;
};

class ComPirrow : public ComBaseProtocolInstrument<ComPirrow, CLSID_ComPirrow, IPirrow, IPirrow::iid,
                                                    LIBID_PirrowLib, IPirrowEvents>,
                  public Observer,
                  public CProxyIPirrowEvents<ComPirrow> {
public:
    using coclass = quor::com::Coclass<
        quor::com::Implements<IPirrow, IMPLTYPEFLAG_FDEFAULT>, quor::com::Implements<Tavrick::IInstrument>,
        quor::com::Implements<Tavrick::IInitializeInstrumentLocation>,
        quor::com::Implements<Tavrick::IInitializeInstrument>, quor::com::Implements<Tavrick::INamedInstrument>,
        quor::com::Implements<Tavrick::IMonoModuleInstrument>, quor::com::Implements<DrummelLib::IKvRemoteServer>,
        quor::com::Implements<DrummelLib::IKvScpiModel>,
        quor::com::Implements<IPirrowEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE>,
        quor::com::Implements<Tavrick::IInstrumentEvents, IMPLTYPEFLAG_FSOURCE>>;

    ComPirrow();
    ~ComPirrow() override;

    HRESULT FinalConstruct() override;
    void FinalRelease() override;

    // Tavrick::IInitializeInstrumentLocation: the two texts are not used.
    HRESULT Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR text, BSTR options) override;
    // Tavrick::IInitializeInstrument: "/DEMO" or "/IP:" and an address.
    HRESULT Initialize(BSTR name, BSTR options) override;
    // Tavrick::IMonoModuleInstrument
    HRESULT GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) override;

    ApfApplication* GetApplication() override { return hosted_.application.get(); }

    // The progress of the application's start, relayed to IPirrowEvents,
    // and the module's answering on the link, which the state follows.
    void Update(Subject* subject, Argument* argument) override;

private:
    // Held by an Initialize while it runs; kept once its thread started, so
    // that the first Initialize that starts a thread is the only one.
    class InitializationClaim {
    public:
        explicit InitializationClaim(ComPirrow& object);
        ~InitializationClaim();
        InitializationClaim(const InitializationClaim&) = delete;
        InitializationClaim& operator=(const InitializationClaim&) = delete;

    private:
        ComPirrow& object_;
    };
    void UseVelmWrapper(std::unique_ptr<VelmWrapper> wrapper);
    void StartInitializationThread();
    void RunInitialization();
    void FollowModule(bool answering);

    HostedApplication hosted_;
    std::unique_ptr<VelmWrapper> velm_wrapper_;
    std::atomic<bool> claimed_{false};
    std::atomic<bool> started_{false};
    bool observing_ = false;
};

// The address text of an "/IP:" option: four numbers separated by points,
// missing ones 0, anything after the fourth ignored, written anew. No value
// when a number lies outside 0..255.
std::optional<std::string> ReadModuleAddress(std::string_view text);

}  // namespace quor::transport
