/*
 * Keeps an instrument's state, state text and name behind one recursive lock and serves them to
 * COM clients. State and text change together in SetInstrumentState, which then fires both events;
 * the derived class calls it to move the instrument through its start. The interface methods run
 * their bodies inside Frame, under the IID they are served for, and signal failure by throwing
 * there. GetInterfaceInstance passes requests on to the application's interface manager, but only
 * while the state is ready.
 */
#pragma once
// The generic part of an instrument object: one IDispatch over every dual
// interface of the coclass (ComBaseMultiDispatch), the instrument state
// with its texts and events, the name, the contract methods this server
// does not serve, the remote-control interfaces, and GetInterfaceInstance,
// through which a client reaches every other object of the server.
//
//     class ComPirrow : public ComBaseProtocolInstrument<ComPirrow, CLSID_ComPirrow, IPirrow,
//                                                         IPirrow::iid, LIBID_PirrowLib, IPirrowEvents> { ... };
//
// `Sources` are the connection points the class adds after
// Tavrick::IInstrumentEvents. The derived class gives GetApplication.
#include <mutex>
#include <string>

#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/object_model/com_base.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/server/i_kv_remote_server_impl.h"
#include "instruments/transport/server/i_kv_scpi_model_impl.h"
#include "instruments/transport/server/instrument_state_texts.h"
#include "instruments/transport/server/proxy_i_instrument_events.h"
#include "platform/com/multi_dispatch.h"

namespace quor::transport {

// Joins the dispatch over the coclass's interfaces with ComBase, whose error report supplies the
// result that dispatch_recorded returns.
template <class T, CLSID Clsid, class Itf, IID Iid, GUID Libid, class Points, class... Extra>
class ComBaseMultiDispatch
    : public quor::com::CoclassDispatch<T, ComBase<T, Clsid, Itf, Iid, Libid, Points, Extra...>> {
public:
    HRESULT GetLastDispatchTypeInfo(ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = this->last_dispatch_type_info();
        // The caller gets a reference of its own and has to release it. With no type info recorded
        // the result is S_OK with a null pointer, so callers must test the pointer too.
        if (*info) (*info)->AddRef();
        return S_OK;
    }

protected:
    HRESULT dispatch_recorded() override { return this->ErrorReport().GetLastHResult(); }
    ~ComBaseMultiDispatch() = default;
};

template <class T, CLSID Clsid, class Itf, IID Iid, GUID Libid, class... Sources>
class ComBaseProtocolInstrument
    : public ComBaseMultiDispatch<T, Clsid, Itf, Iid, Libid,
                                  quor::com::ConnectionPoints<Tavrick::IInstrumentEvents, Sources...>,
                                  Tavrick::IInstrument, Tavrick::IInitializeInstrumentLocation,
                                  Tavrick::IInitializeInstrument, Tavrick::INamedInstrument,
                                  Tavrick::IMonoModuleInstrument, IKvRemoteServerImpl<T>, IKvScpiModelImpl<T>>,
      public CProxyIInstrumentEvents<T> {
public:
    // The base must be constructed first, and its failure is returned unchanged. The state already
    // starts as uninitialized, but its text is empty until SetInstrumentState fills it in here.
    HRESULT FinalConstruct() override {
        const HRESULT made = ComBaseProtocolInstrument::ComBaseMultiDispatch::FinalConstruct();
        if (FAILED(made)) return made;
        return this->Frame(IID_IClassFactory, [this] {
            SetInstrumentState(Tavrick::IS_UNINITIALIZED);
            SetName(std::string());
        });
    }

    // Error information is promised for the class's interface and the
    // contract and remote-control interfaces.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        // Iid is a template parameter of class type, which names an object with static storage, so
        // its address can stand in the table beside those of the interface constants.
        const IID* const supported[] = {&Iid,
                                        &Tavrick::IInstrument::iid,
                                        &Tavrick::IInitializeInstrumentLocation::iid,
                                        &Tavrick::IInitializeInstrument::iid,
                                        &Tavrick::INamedInstrument::iid,
                                        &Tavrick::IMonoModuleInstrument::iid,
                                        &DrummelLib::IKvRemoteServer::iid,
                                        &DrummelLib::IKvScpiModel::iid};
        for (const IID* iid : supported)
            if (*iid == riid) return S_OK;
        return S_FALSE;
    }

    // A state outside 0..6 throws before anything changes; the events go
    // out after the lock is left, on the calling thread.
    void SetInstrumentState(LONG state) {
        const char* text = InstrumentStateText(state);
        if (!text) throw ExceptionInvalidArgumentError("Invalid instrument state", __FILE__, __LINE__);
        {
            // The lock keeps text and state a matching pair for writers. The events below use the
            // local values rather than the members, so both describe this change even if another
            // thread sets a new state meanwhile.
            std::lock_guard guard(lock_);
            stateText_ = text;
            state_ = state;
        }
        this->Fire_InstrumentStateChanged(state);
        CComBSTR bstr(AnsiToWide(text));
        this->Fire_InstrumentStateTextChanged(bstr);
    }
    LONG GetInstrumentState() const noexcept { return state_; }

    // Tavrick::IInstrument
    HRESULT get_State(LONG* state) override {
        return this->Frame(Tavrick::IInstrument::iid, [&] { *Checked(state) = state_; });
    }
    // The text is a string that SetInstrumentState may be replacing, so it is copied under the
    // lock; get_State needs none because state_ is atomic. Detach hands the new BSTR to the
    // caller, who frees it.
    HRESULT get_StateText(BSTR* text) override {
        return this->Frame(Tavrick::IInstrument::iid, [&] {
            std::lock_guard guard(lock_);
            *Checked(text) = CComBSTR(AnsiToWide(stateText_)).Detach();
        });
    }
    // Serves Tavrick::IMonoModuleInstrument's method of the same name too.
    HRESULT RestoreDefaultConfig() override { return NotImplemented(Tavrick::IInstrument::iid); }

    // Tavrick::INamedInstrument
    HRESULT get_Name(BSTR* name) override {
        return this->Frame(Tavrick::INamedInstrument::iid, [&] {
            std::lock_guard guard(lock_);
            *Checked(name) = CComBSTR(AnsiToWide(name_)).Detach();
        });
    }

    // Tavrick::IMonoModuleInstrument, but for GetLocation
    HRESULT get_SerialNumber(BSTR* serial) override { return Nothing(serial); }
    HRESULT get_Identifier(BSTR* identifier) override { return Nothing(identifier); }
    HRESULT PrepareForRemoval() override { return NotImplemented(Tavrick::IMonoModuleInstrument::iid); }
    // The flag is cleared before the call fails with E_NOTIMPL, so a caller that ignores the
    // result does not read an unset variable.
    HRESULT get_ModuleFlag(VARIANT_BOOL* flag) override {
        if (flag) *flag = 0;
        return NotImplemented(Tavrick::IMonoModuleInstrument::iid);
    }
    HRESULT put_ModuleFlag(VARIANT_BOOL) override { return NotImplemented(Tavrick::IMonoModuleInstrument::iid); }
    HRESULT get_DSPVersions(BSTR* versions) override { return Nothing(versions); }

    // IBaseProtocolInstrument
    HRESULT GetInterfaceInstance(BSTR interfaceKey, IDispatch** ppIDispatch) override {
        // Any state but ready is refused first, disconnected included, before the output pointer
        // is even looked at. The output is then set to null ahead of the lookup, so it holds a
        // defined value if the key conversion or the lookup fails.
        return this->Frame(Iid, [&] {
            if (state_ != Tavrick::IS_READY)
                throw ExceptionRuntimeError(
                    "The instrument is not ready. Either it is still initializing or it is defective.", __FILE__,
                    __LINE__);
            *Checked(ppIDispatch) = nullptr;
            const std::string key = WideToAnsi(quor::com::bstr_view(interfaceKey));
            return GetApplication()->GetInterfaceManager()->GetInterface(key, ppIDispatch);
        });
    }

    virtual ApfApplication* GetApplication() = 0;

protected:
    ~ComBaseProtocolInstrument() = default;

    void SetName(std::string name) {
        std::lock_guard guard(lock_);
        name_ = std::move(name);
    }
    std::recursive_mutex& ObjectLock() noexcept { return lock_; }

    // Lets an output pointer be tested and used in one expression; it throws E_POINTER on null, so
    // call it inside a Frame body.
    template <class P>
    static P* Checked(P* pointer) {
        if (!pointer) ComInstrumentErrorInfo::Throw(E_POINTER);
        return pointer;
    }

private:
    HRESULT NotImplemented(REFIID iid) {
        return this->Frame(iid, []() -> HRESULT { ComInstrumentErrorInfo::Throw(E_NOTIMPL); });
    }
    // For text properties that are not served: the output becomes null if there is one, and the
    // result is E_NOTIMPL even for a null pointer.
    HRESULT Nothing(BSTR* out) {
        if (out) *out = nullptr;
        return NotImplemented(Tavrick::IMonoModuleInstrument::iid);
    }

    // Guards stateText_ and name_. It is recursive so that a derived class holding ObjectLock()
    // can still call SetName or SetInstrumentState, though events fired in that case go out with
    // the outer lock still held.
    std::recursive_mutex lock_;
    std::atomic<LONG> state_{Tavrick::IS_UNINITIALIZED};
    std::string stateText_;
    std::string name_;
};

}  // namespace quor::transport
