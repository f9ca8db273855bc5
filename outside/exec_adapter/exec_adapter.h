#pragma once
// The executive adapter (outside the system): an instrument object that
// gives an instrument server with no SCPI road of its own what the
// executive asks of every instrument it binds. Each wrapped server is one
// row of the adapter's table (exec_adapter_rows.cpp), and one class.
//
// Initialised at a module location, the adapter creates the wrapped
// server's object and initialises it there, with the row's default options
// unless options came. It answers the remote-server interface itself (no
// command-tree file of its own, so the executive takes "<ClassId>.xml";
// the identification from the wrapped object's identifier, serial number
// and first DSP version; "NO OPTIONS"), keeps its own status registers,
// relays the instrument state, and reads the row's measurement for its
// dispatch member Power.
#include <mutex>
#include <span>

#include "instruments/transport/server/i_kv_scpi_model_impl.h"
#include "outside/drummel/drummel_lib.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/object.h"
#include "platform/com/registrar.h"

namespace QuorExecAdapter {

inline constexpr DISPID DISPID_Power = 1;

// The adapter's dispatch interface: what its rows' commands of type 0 call.
struct IExecAdapter : IDispatch {
    static constexpr IID iid = "{FDBEE60A-7686-41F6-8773-C70FDCCA82C4}"_guid;
    virtual HRESULT get_Power(DOUBLE* dbm) = 0;

protected:
    ~IExecAdapter() = default;
};

// One wrapped instrument server.
struct AdapterRow {
    quor::com::ClassRegistration registration;  // the adapter's class for it
    const char16_t* source;                     // error source: the class's ProgID
    const char16_t* wrapped;                    // ProgID of the wrapped class
    const char16_t* default_options;            // given when no options came
    // Reads the power from the wrapped object; null: the row has none.
    HRESULT (*read_power)(IUnknown* wrapped, DOUBLE* dbm);
};

std::span<const AdapterRow> Rows();
// The rows' registrations, in row order.
std::span<const quor::com::ClassRegistration> Classes();
// The class object of the row whose class is `clsid`; CLASS_E_CLASSNOTAVAILABLE for none.
HRESULT GetAdapterClassObject(REFCLSID clsid, REFIID riid, void** object);

class CExecAdapter
    : public quor::com::ComObject<CExecAdapter, IExecAdapter, DrummelLib::IKvRemoteServer,
                                  quor::transport::IKvScpiModelImpl<CExecAdapter>, Tavrick::IInstrument,
                                  Tavrick::IInitializeInstrumentLocation, ISupportErrorInfo> {
public:
    explicit CExecAdapter(const AdapterRow& row) : row_(row) {}

    // IExecAdapter
    HRESULT get_Power(DOUBLE* dbm) override;

    // DrummelLib::IKvRemoteServer
    HRESULT get_CommandTreeFile(BSTR* file) override;
    HRESULT get_Identification(BSTR* identification) override;
    HRESULT get_Options(BSTR* options) override;
    HRESULT SelfTest(BSTR* result) override;
    HRESULT Reset() override;
    HRESULT PopPendingError(BSTR* message, LONG* code) override;
    // No error is kept for the status model's resets to clear.
    void ClearPendingCode() noexcept {}

    // Tavrick::IInstrument, relayed
    HRESULT get_State(LONG* state) override;
    HRESULT get_StateText(BSTR* text) override;
    HRESULT RestoreDefaultConfig() override;

    // Tavrick::IInitializeInstrumentLocation
    HRESULT Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR text, BSTR options) override;

private:
    // Error information naming `iid`, the row's source and the system's text for `code`.
    HRESULT Fail(REFIID iid, HRESULT code) const;
    CComPtr<IUnknown> Wrapped() const;
    // `call` on the wrapped object's interface I; E_POINTER (reported as
    // `iid`'s) before the adapter is initialised.
    template <class I, class Call>
    HRESULT Relay(REFIID iid, Call call);

    const AdapterRow& row_;
    mutable std::mutex lock_;       // guards wrapped_
    std::mutex initializing_;       // one initialisation at a time
    CComPtr<IUnknown> wrapped_;
};

}  // namespace QuorExecAdapter

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QuorExecAdapter::IExecAdapter>();
