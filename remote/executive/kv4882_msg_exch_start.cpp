// Start and stop of message control: the channel chosen by the settings,
// the parser and the subscription to the platform's events.
#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "remote/executive/kv4882_msg_exch.h"
#include "remote/executive/kv_channel_factory.h"
#include "remote/executive/kv_platform_event_sink.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/executive/parser.h"
#include "remote/parser/central_log_trace.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote {

namespace {

using Guard = quor::win::CriticalSectionLock;

void Trace(const char* text) { CentralLogMessageFmt(TraceLevel().load(), 1, "%s", text); }

}  // namespace

// Runs under the lock from start to end. The settings give the channel type, and the provider
// learns of the channel and of this object before the parser starts, because the parser is given
// only the provider. A failed check returns its HRESULT and undoes nothing.
HRESULT CKv4882MsgExch::Initialize(CKvMain* main) {
    Guard guard(m_csLock);
    try {
        Trace("Kv4882MsgExch::Initialize() Begin");
        DBC_CHECK(m_pResProv != NULL, E_POINTER);
        m_pConfig = m_pResProv->GetConfig();
        DBC_CHECK(m_pConfig != NULL, E_POINTER);
        CComQIPtr<LINDRELLib::IKvCommConfig> pCommCfg(m_pConfig);
        DBC_CHECK(pCommCfg != NULL, E_NOINTERFACE);
        CComPtr<IUnknown> monitor;
        monitor.Attach(m_pResProv->GetMonitor());
        // QueryInterface writes over the pointer without releasing it, so the monitor of an
        // earlier start is let go first. When the provider has none, the member stays null and the
        // check below fails with E_POINTER.
        m_pMonitor.Release();
        if (monitor) monitor->QueryInterface(IWendrilObject::iid, reinterpret_cast<void**>(&m_pMonitor));
        DBC_CHECK(m_pMonitor != NULL, E_POINTER);

        // CreateChannel has no case for this type, so a getter that succeeds without storing a
        // type ends in E_NOINTERFACE.
        LINDRELLib::ECommType type = LINDRELLib::COMM_DEBUG;
        DBC_CHECK_HRESULT(pCommCfg->get_ActiveType(&type));
        if (const char* trace = ChannelTrace(type)) Trace(trace);
        m_pComm = CreateChannel(type, main);
        DBC_CHECK(m_pComm != NULL, E_NOINTERFACE);
        m_pResProv->SetComm(m_pComm.get());
        m_pResProv->SetMsgExch(this);

        // A channel that does not open leaves message control without a
        // parser; the channel has logged why.
        if (SUCCEEDED(m_pComm->InitiateCommunication(m_pConfig, m_pMonitor, this))) {
            // Under the lock: a device clear from the channel's thread may
            // look for the parser meanwhile.
            auto parser = std::make_unique<CKvParser>();
            {
                Guard guard(m_csLock);
                m_pParser = std::move(parser);
            }
            DBC_CHECK_HRESULT_TEXT(m_pParser->Initialize(m_pResProv), "m_pParser->Initialize( m_pResProv )");
        }

        DBC_CHECK_HRESULT_TEXT(
            m_ptrEventMan.CoCreateInstance(EventManager::clsid, nullptr, CLSCTX_ALL),
            "m_ptrEventMan.CreateInstance(__uuidof(EventManager))");
        CComPtr<IDispatch> ptrDisp;
        DBC_CHECK_HRESULT_TEXT(m_pOrbeltSink->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&ptrDisp)),
                               "m_pOrbeltSink->QueryInterface(IID_IDispatch, (LPVOID*)&ptrDisp)");
        // The owner is set before subscribing, so that an event delivered at once already finds
        // it.
        m_pOrbeltSink->SetOwner(this);
        m_ptrSubscription.Release();
        m_ptrEventMan->Subscribe(CComBSTR(kPlatformEventSource), ptrDisp, &m_ptrSubscription);
        DBC_CHECK_TEXT(m_ptrSubscription != NULL, E_ABORT, "(m_ptrSubscription != NULL)");
        Trace("Kv4882MsgExch::Initialize() End");

        ClearErrorQueue();
        UpdateStatusByte();
        return S_OK;
    } catch (const QuorError::ECOMError& error) {
        QuorError::LogException(&error, "Exception error Kv4882MsgExch::Initialize()", __FILE__, __LINE__,
                                static_cast<DWORD>(error.GetHResult()));
        return error.GetHResult();
    } catch (...) {
        QuorError::CentralLogWrite(1, "UNEXPECTED in KV Kv4882MsgExch::Initialize().");
        return E_UNEXPECTED;
    }
}

// Events are cut off first, then the parser stops, then the channel. The stops run outside the
// lock so that a unit still executing can take it and finish. The parser is null when the channel
// did not open.
void CKv4882MsgExch::Uninitialize() {
    Trace("Kv4882MsgExch::Uninitialize() Begin.");
    m_ptrSubscription.Release();
    m_pOrbeltSink->SetOwner(nullptr);
    if (m_pParser) m_pParser->Uninitialize();
    if (m_pComm) m_pComm->TerminateCommunication();
    // The provider forgets the channel before it goes, so that nothing
    // reaches it through the provider afterwards.
    if (m_pResProv && m_pResProv->GetComm() == m_pComm.get()) m_pResProv->SetComm(nullptr);
    // The parser leaves the member under the lock but is destroyed outside it: a thread holding
    // the lock finds either the whole parser or null, and the destructor keeps nobody waiting for
    // the lock.
    std::unique_ptr<CKvParser> parser;
    {
        Guard guard(m_csLock);
        parser = std::move(m_pParser);
    }
    parser.reset();
    {
        Guard guard(m_csLock);
        // Destroyed under the lock, so that a thread holding it does not lose the channel in the
        // middle of its use.
        m_pComm.reset();
    }
    Trace("Kv4882MsgExch::Uninitialize() End.");
}

// Changes nothing, since Initialize reads the settings afresh; taking the lock only makes the call
// wait for an operation in progress.
HRESULT CKv4882MsgExch::UpdateConfig() {
    Guard guard(m_csLock);
    return S_OK;
}

}  // namespace quor::remote
