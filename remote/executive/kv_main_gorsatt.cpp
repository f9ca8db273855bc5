// The main object's SCPI access (IGorsatt): program messages written and
// responses read by COM clients, the status byte, device clear, remote and
// lockout, and the event thread that fires RequestService and ReturnToLocal.
#include <vector>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/com_support.h"
#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/safearray.h"
#include "platform/win/handle.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "remote/executive/kv4882_msg_exch.h"
#include "remote/executive/kv_comm_activex.h"
#include "remote/executive/kv_main.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/executive_messages.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote {

using MorvaneLib::IGorsatt;

namespace {

using Lock = std::lock_guard<quor::win::RecursiveSection>;

// A method of IGorsatt: the exception-record comment of a library error (or
// none) and the central text of any other failure (or none).
QuorError::ComMethod Gorsatt(const char* comment, const char* unexpected, LONG line) {
    return {comment, unexpected, IGorsatt::iid, MorvaneLib::kKvMainSource, __FILE__, line};
}

// Raised inside a frame when no COM channel is registered: the frame turns
// it into E_UNEXPECTED with its central text.
struct NoChannel {};

VARIANT_BOOL Flag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

HANDLE NewEvent() { return CreateEventA(nullptr, FALSE, FALSE, nullptr); }

// A caller in this process is named by the process, as any other is.
std::string Described(const quor::com::CallerIdentity& caller) {
    if (caller.kind == quor::com::CallerIdentity::Kind::InProcess)
        return quor::win::describe_process(GetCurrentProcessId());
    return quor::com::DescribeCaller(caller);
}

// A second controller is told at once who is in charge, as the serial
// line's refusal names the process that holds it.
HRESULT Refusal(const quor::com::CallerIdentity& holder) {
    const std::string text = "the executive is controlled by " + Described(holder) + "; one controller at a time";
    return quor::com::set_error_info(IGorsatt::iid, kExecutiveProgId, quor::com::to_utf16(text),
                                     kOtherControllerInCharge);
}

}  // namespace

HRESULT CKvMain::QueryGorsatt(void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    try {
        CComQIPtr<LINDRELLib::IKvCommConfig> pCommCfg(m_pConfig);
        DBC_CHECK(pCommCfg != NULL, E_NOINTERFACE);
        LINDRELLib::ECommType type = LINDRELLib::COMM_DEBUG;
        if (FAILED(pCommCfg->get_ActiveType(&type)) || type != LINDRELLib::COMM_ACTIVEX) return E_NOINTERFACE;
    } catch (...) {
        return E_NOINTERFACE;
    }
    IGorsatt* face = this;
    face->AddRef();
    *object = face;
    return S_OK;
}

CKvCommActiveX& CKvMain::Channel() {
    if (!m_pCommChannel) throw NoChannel{};
    return *m_pCommChannel;
}

bool CKvMain::WaitForCommand() {
    return WaitForSingleObject(m_hCommandDoneEvent, static_cast<DWORD>(m_lTimeout)) == WAIT_OBJECT_0;
}

HRESULT CKvMain::Initialize(LONG lTimeout) {
    Lock lock(m_csLock);
    m_lTimeout = lTimeout;
    return S_OK;
}

HRESULT CKvMain::WriteBinary(SAFEARRAY* pData) {
    if (!pData || pData->cDims != 1) return ReportError(IGorsatt::iid, E_INVALIDARG);
    // A program message is bytes: the elements of any other type would be
    // taken apart into their storage bytes.
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(pData, &type)) || type != VT_UI1)
        return ReportError(IGorsatt::iid, DISP_E_TYPEMISMATCH);
    Lock lock(m_csLock);
    return RunComMethod(Gorsatt("COM Exception in WriteBinary.", "UNEXPECTED in KvMain::WriteBinary().", __LINE__),
                        [&]() -> HRESULT {
                            CKvCommActiveX& channel = Channel();
                            if (const HRESULT refused = TakeControl(); FAILED(refused)) return refused;
                            if (m_bCommandInProgress && !WaitForCommand())
                                return ReportError(IGorsatt::iid, KV_E_COMMAND_TIMEOUT);
                            if (channel.OutputLength() > 0) {
                                channel.Owner()->InsertError(BuildComError(KV_E_INTERRUPTED_QUERY));
                                if (channel.IsClientPresent()) channel.Monitor()->NewMessage();
                            }
                            // An empty message holds no program message unit,
                            // so no command starts that would end.
                            const ULONG count = pData->rgsabound[0].cElements;
                            if (count == 0) return S_OK;
                            void* data = nullptr;
                            DBC_CHECK_HRESULT(SafeArrayAccessData(pData, &data));
                            m_bCommandInProgress = true;
                            m_commandDone.set(false);
                            channel.ReceiveBytes(count, static_cast<const BYTE*>(data), true);
                            SafeArrayUnaccessData(pData);
                            return S_OK;
                        });
}

HRESULT CKvMain::get_ReadBinary(SAFEARRAY** ppVal) {
    if (!ppVal) return ReportError(IGorsatt::iid, E_INVALIDARG);
    *ppVal = nullptr;
    Lock lock(m_csLock);
    return RunComMethod(Gorsatt("COM Exception in get_ReadBinary.", "UNEXPECTED in KvMain::get_ReadBinary().",
                                __LINE__),
                        [&]() -> HRESULT {
                            CKvCommActiveX& channel = Channel();
                            if (const HRESULT refused = TakeControl(); FAILED(refused)) return refused;
                            // The end a read leaves signalled waits for no one:
                            // only a command in progress is waited for, and
                            // the write that starts one resets the event first.
                            if (m_bCommandInProgress && !WaitForCommand())
                                return ReportError(IGorsatt::iid, KV_E_COMMAND_TIMEOUT);
                            const ULONG count = static_cast<ULONG>(channel.OutputLength());
                            if (count == 0) {
                                channel.Owner()->InsertError(BuildComError(KV_E_UNTERMINATED_QUERY));
                                if (channel.IsClientPresent()) channel.Monitor()->NewMessage();
                                return ReportError(IGorsatt::iid, KV_E_UNTERMINATED_QUERY);
                            }
                            SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, count);
                            DBC_CHECK(bytes != NULL, E_OUTOFMEMORY);
                            void* data = nullptr;
                            SafeArrayAccessData(bytes, &data);
                            ULONG moved = count;
                            channel.ReadOutput(moved, static_cast<BYTE*>(data));
                            SafeArrayUnaccessData(bytes);
                            *ppVal = bytes;
                            channel.Owner()->SetMessageAvailable(false);
                            return S_OK;
                        });
}

// A device clear ends the controller's charge too: the device is left as
// at its start, for whichever controller comes next.
HRESULT CKvMain::DeviceClear() {
    Lock lock(m_csLock);
    return RunComMethod(Gorsatt("", "UNEXPECTED in KvMain::DeviceClear().", __LINE__), [&]() -> HRESULT {
        Channel();
        if (const HRESULT refused = TakeControl(); FAILED(refused)) return refused;
        ClearDevice();
        m_controller.reset();
        return S_OK;
    });
}

// Only the unit being executed is waited for, not the rest of its message:
// a message whose client gave up would otherwise go on running, and keep
// every later controller waiting.
void CKvMain::ClearDevice() {
    if (m_pMsgExch) m_pMsgExch->ClearBetweenUnits(static_cast<DWORD>(m_lTimeout));
    m_bCommandInProgress = false;
    m_commandDone.set(false);
}

HRESULT CKvMain::TakeControl() {
    const quor::com::CallerIdentity caller = quor::com::CurrentCaller();
    if (m_controller && *m_controller != caller) {
        if (quor::com::ClientConnected(*m_controller)) return Refusal(*m_controller);
        DropController();
    }
    m_controller = caller;
    return S_OK;
}

void CKvMain::DropController() {
    m_controller.reset();
    if (m_pCommChannel) ClearDevice();
}

HRESULT CKvMain::connection_made(const IID&, DWORD cookie) {
    const quor::com::CallerIdentity client = quor::com::CurrentCaller();
    if (client.kind == quor::com::CallerIdentity::Kind::InProcess) return S_OK;
    std::lock_guard hold(m_sinkLock);
    m_sinkOwners[cookie] = client;
    return S_OK;
}

HRESULT CKvMain::connection_ended(const IID&, DWORD cookie) {
    std::lock_guard hold(m_sinkLock);
    m_sinkOwners.erase(cookie);
    return S_OK;
}

void CKvMain::ClientEnded(const quor::com::CallerIdentity& client) {
    std::vector<DWORD> left;
    {
        std::lock_guard hold(m_sinkLock);
        for (const auto& [cookie, owner] : m_sinkOwners)
            if (owner == client) left.push_back(cookie);
    }
    for (const DWORD cookie : left) connection_point<MorvaneLib::_IGorsattEvents>().Unadvise(cookie);
    Lock lock(m_csLock);
    if (m_controller != client) return;
    try {
        DropController();
    } catch (...) {
        // Only the monitor's copy of the cleared state can fail: the queues
        // are empty, and no one is in charge.
    }
}

HRESULT CKvMain::get_StatusByte(BYTE* pVal) {
    if (!pVal) return ReportError(IGorsatt::iid, E_INVALIDARG);
    Lock lock(m_csLock);
    return RunComMethod(Gorsatt("COM Exception in get_StatusByte.", "UNEXPECTED in KvMain::get_StatusByte().",
                                __LINE__),
                        [&]() -> HRESULT {
                            CKvCommActiveX& channel = Channel();
                            if (const HRESULT refused = TakeControl(); FAILED(refused)) return refused;
                            *pVal = channel.Owner()->SerialPoll();
                            return S_OK;
                        });
}

HRESULT CKvMain::get_RemoteState(VARIANT_BOOL* pVal) {
    if (!pVal) return ReportError(IGorsatt::iid, E_INVALIDARG);
    Lock lock(m_csLock);
    return RunComMethod(Gorsatt("", "UNEXPECTED in KvMain::get_RemoteState().", __LINE__),
                        [&] { *pVal = Flag(Channel().IsRemote()); });
}

HRESULT CKvMain::put_RemoteState(VARIANT_BOOL newVal) {
    Lock lock(m_csLock);
    return RunComMethod(Gorsatt("", nullptr, __LINE__), [&]() -> HRESULT {
        CKvCommActiveX& channel = Channel();
        if (const HRESULT refused = TakeControl(); FAILED(refused)) return refused;
        channel.SetRemoteState(newVal != VARIANT_FALSE);
        return S_OK;
    });
}

HRESULT CKvMain::get_LockoutState(VARIANT_BOOL* pVal) {
    if (!pVal) return ReportError(IGorsatt::iid, E_INVALIDARG);
    Lock lock(m_csLock);
    return RunComMethod(Gorsatt("", nullptr, __LINE__), [&] { *pVal = Flag(Channel().IsLockout()); });
}

HRESULT CKvMain::put_LockoutState(VARIANT_BOOL newVal) {
    Lock lock(m_csLock);
    return RunComMethod(Gorsatt("", "UNEXPECTED in KvMain::put_LockoutState().", __LINE__),
                        [&]() -> HRESULT {
                            CKvCommActiveX& channel = Channel();
                            if (const HRESULT refused = TakeControl(); FAILED(refused)) return refused;
                            channel.SetLockoutState(newVal != VARIANT_FALSE);
                            return S_OK;
                        });
}

void CKvMain::SetHandle(CKvCommActiveX* pHandle) {
    Lock lock(m_csLock);
    RunComMethod(Gorsatt("COM Exception in SetHandle.", "UNEXPECTED in KvMain::SetHandle().", __LINE__), [&] {
        DBC_CHECK(pHandle != NULL, E_INVALIDARG);
        m_pCommChannel = pHandle;
    });
}

void CKvMain::TerminateCmd() {
    m_bCommandInProgress = false;
    m_commandDone.set(true);
}

void CKvMain::ClearOutputQueue() { m_commandDone.set(false); }

void CKvMain::ReturnToLocal() {
    if (m_hReturnToLocalEvent) SetEvent(m_hReturnToLocalEvent);
}

void CKvMain::ServiceRequest() {
    if (m_hRequestServiceEvent) SetEvent(m_hRequestServiceEvent);
}

void CKvMain::StartEventThread() {
    m_hReturnToLocalEvent = NewEvent();
    m_hRequestServiceEvent = NewEvent();
    m_hExitEvent = NewEvent();
    m_hCommandDoneEvent = NewEvent();
    m_commandDone = quor::win::EventSignal(m_hCommandDoneEvent);
    m_hEventThread = CreateThread(nullptr, 0, &CKvMain::ThreadProc, this, 0, nullptr);
}

void CKvMain::StopEventThread() {
    if (m_hEventThread) {
        SetEvent(m_hExitEvent);
        WaitForSingleObject(m_hEventThread, INFINITE);
        CloseHandle(m_hEventThread);
    }
    for (HANDLE* event : {&m_hReturnToLocalEvent, &m_hRequestServiceEvent, &m_hExitEvent, &m_hCommandDoneEvent}) {
        if (*event) CloseHandle(*event);
        *event = nullptr;
    }
    m_commandDone = {};
    m_hEventThread = nullptr;
}

DWORD CKvMain::ThreadProc(void* parameter) {
    auto* self = static_cast<CKvMain*>(parameter);
    const HANDLE events[] = {self->m_hReturnToLocalEvent, self->m_hRequestServiceEvent, self->m_hExitEvent};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(3, events, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + 2 || woken == WAIT_FAILED) return 0;
        if (woken == WAIT_OBJECT_0) self->Fire(MorvaneLib::DISPID_ReturnToLocal);
        if (woken == WAIT_OBJECT_0 + 1) self->Fire(MorvaneLib::DISPID_RequestService);
    }
}

// The connection point hands out each sink under its own lock, so firing
// never waits for the object lock that a stop holds while it waits here.
void CKvMain::Fire(DISPID dispid) { connection_point<MorvaneLib::_IGorsattEvents>().fire_each(dispid); }

// ---- the COM channel -----------------------------------------------------------

void CKvCommActiveX::ReturnToLocal() {
    main_->ReturnToLocal();
    SetRemoteState(false);
}

// At the end of a program message the status byte says first whether a
// response waits: whoever hears of the end (a viewer of the monitor, a
// reader waiting for the command) finds the final state.
void CKvCommActiveX::SendResponse(ULONG count, const BYTE* bytes, bool end) {
    if (count != 0) CKv4882CommExch::SendResponse(count, bytes, false);
    if (!end) return;
    if (OutputLength() > 0 && Owner()) Owner()->SetMessageAvailable(true);
    CKv4882CommExch::SendResponse(0, nullptr, true);
    main_->TerminateCmd();
}

void CKvCommActiveX::ClearOutput() {
    CKv4882CommExch::ClearOutput();
    main_->ClearOutputQueue();
}

void CKvCommActiveX::RequestService() { main_->ServiceRequest(); }

HRESULT CKvCommActiveX::Open() {
    try {
        CKv4882CommExch::Open();
        main_->SetHandle(this);
        return S_OK;
    } catch (const QuorError::ECOMError& error) {
        QuorError::LogException(&error, "Error in ActiveX comm initialization.", __FILE__, __LINE__,
                                static_cast<DWORD>(error.GetHResult()));
        return error.GetHResult();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace quor::remote
