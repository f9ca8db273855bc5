#pragma once
// The remote-server side of an instrument object as the SCPI executive sees
// it: no command-tree file, no self-test, the identification from the
// object's own serial number and DSP versions, "NO OPTIONS", and the
// pending error that the status model clears.
//
// T is the object: it has T::clsid, GetProgId() and the instrument
// contract (Tavrick::IInstrument, Tavrick::IMonoModuleInstrument).
#include <atomic>
#include <mutex>

#include "instruments/transport/object_model/com_error_handlers.h"
#include "instruments/transport/object_model/com_instrument_error_info.h"
#include "outside/drummel/drummel_lib.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/object.h"

namespace quor::transport {

template <class T>
class IKvRemoteServerImpl : public DrummelLib::IKvRemoteServer {
public:
    using com_interfaces = quor::com::interfaces<DrummelLib::IKvRemoteServer>;

    HRESULT get_CommandTreeFile(BSTR*) override { return NotImplemented(); }
    HRESULT get_Identification(BSTR* identification) override {
        if (!identification) return E_POINTER;
        T& object = Object();
        Tavrick::IMonoModuleInstrument& module = object;
        std::u16string text = u"Quor Engineering Inc.,";
        text += u",";
        text += Collected(module, &Tavrick::IMonoModuleInstrument::get_SerialNumber);
        text += u",";
        text += Collected(module, &Tavrick::IMonoModuleInstrument::get_DSPVersions);
        *identification = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    }
    HRESULT get_Options(BSTR* options) override {
        return Pattern([options] {
            if (!options) ComInstrumentErrorInfo::Throw(E_POINTER);
            *options = SysAllocString(u"NO OPTIONS");
        });
    }
    HRESULT SelfTest(BSTR*) override { return NotImplemented(); }
    // The instrument's own reset is tried first; its result does not count.
    HRESULT Reset() override {
        return Pattern([this]() -> HRESULT {
            Tavrick::IInstrument& instrument = Object();
            instrument.RestoreDefaultConfig();
            ComInstrumentErrorInfo::Throw(E_NOTIMPL);
        });
    }
    HRESULT PopPendingError(BSTR* message, LONG* code) override {
        if (!message || !code) return E_POINTER;
        *code = pendingCode_;
        *message = pendingMessage_ ? SysAllocStringByteLen(reinterpret_cast<const char*>(pendingMessage_),
                                                           SysStringByteLen(pendingMessage_))
                                   : nullptr;
        std::lock_guard guard(lock_);
        pendingCode_ = 0;
        SysFreeString(pendingMessage_);
        pendingMessage_ = nullptr;
        return S_OK;
    }

    // The status model's resets clear the pending code.
    void ClearPendingCode() noexcept { pendingCode_ = 0; }

protected:
    ~IKvRemoteServerImpl() { SysFreeString(pendingMessage_); }

private:
    T& Object() { return *static_cast<T*>(this); }

    // The report of a raised E_NOTIMPL, made without raising it: the executive
    // asks for the command-tree file at every start, and an unwinding reads
    // the library's unwind tables, pages that nothing else there touches.
    HRESULT NotImplemented() {
        return HandleComError(T::clsid, Object().GetProgId(), DrummelLib::IKvRemoteServer::iid,
                              MakeComErrorWith(nullptr, GUID_NULL, E_NOTIMPL, MessageInserts()));
    }

    template <class Body>
    HRESULT Pattern(Body&& body) {
        return RunComMethod(T::clsid, Object().GetProgId(), DrummelLib::IKvRemoteServer::iid,
                            std::forward<Body>(body));
    }

    // The text a getter gives, or nothing when it fails.
    static std::u16string Collected(Tavrick::IMonoModuleInstrument& module,
                                    HRESULT (Tavrick::IMonoModuleInstrument::*get)(BSTR*)) {
        CComBSTR text;
        if (FAILED((module.*get)(&text)) || !text) return {};
        return std::u16string(text.m_str, text.Length());
    }

    std::mutex lock_;
    std::atomic<LONG> pendingCode_{0};
    BSTR pendingMessage_ = nullptr;
};

}  // namespace quor::transport
