#include "remote/executive/kv4882_msg_exch.h"

#include <chrono>
#include <cstring>
#include <string>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "outside/vesk/vesk.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "remote/exchange/monitor_bytes.h"
#include "remote/executive/kv_platform_event_sink.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/executive/parser.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/executive_messages.h"
#include "remote/parser/kv_err_msg_broker.h"

namespace quor::remote {
namespace {

using Guard = quor::win::CriticalSectionLock;

void Wrapped(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
}

VARIANT_BOOL MonitorFlag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

LONG RemoteMode(bool remote, bool lockout) {
    if (remote) return lockout ? kRemoteModeRemoteWithLockout : kRemoteModeRemote;
    return lockout ? kRemoteModeLocalWithLockout : kRemoteModeLocal;
}

std::u16string SourceOf(IErrorInfo* info) {
    if (!info) return {};
    BSTR source = nullptr;
    info->GetSource(&source);
    std::u16string text(quor::com::bstr_view(source));
    SysFreeString(source);
    return text;
}

// A new, empty error object.
CComPtr<IErrorInfo> NewErrorInfo() {
    CComPtr<ICreateErrorInfo> create;
    DBC_CHECK_HRESULT(CreateErrorInfo(&create));
    CComPtr<IErrorInfo> info;
    DBC_CHECK_HRESULT(create->QueryInterface(IErrorInfo::iid, reinterpret_cast<void**>(&info)));
    return info;
}

struct ErrorClass {
    SHORT lowest;
    SHORT highest;
    BYTE bit;
};
constexpr ErrorClass kErrorClasses[] = {
    {-199, -100, ESR_COMMAND_ERROR},
    {-299, -200, ESR_EXECUTION_ERROR},
    {-399, -300, ESR_DEVICE_ERROR},
    {-499, -400, ESR_QUERY_ERROR},
};

}  // namespace

BYTE EventStatusBitOfError(SHORT code) {
    for (const ErrorClass& c : kErrorClasses)
        if (code >= c.lowest && code <= c.highest) return c.bit;
    return 0;
}

CKv4882MsgExch::CKv4882MsgExch(CKvResProvider* provider)
    : m_pOrbeltSink(std::make_unique<CKvPlatformEventSink>()), m_pResProv(provider) {
    InitializeCriticalSection(&m_csLock);
    // Without the error definitions there is no message control: the
    // broker's failure ends the construction, and so the start.
    try {
        broker_ = CKvErrMsgBroker::Instance();
    } catch (...) {
        DeleteCriticalSection(&m_csLock);
        throw;
    }
}

CKv4882MsgExch::~CKv4882MsgExch() {
    delete broker_;
    for (CKvScpiErrorEntry& entry : errors_) entry.text.Clear();
    m_pParser.reset();
    m_pComm.reset();
    m_ptrSubscription.Release();
    m_ptrEventMan.Release();
    m_pMonitor.Release();
    m_pConfig.Release();
    DeleteCriticalSection(&m_csLock);
}

// ---- the channel's reports ---------------------------------------------------

void CKv4882MsgExch::RemoteStateChanged(bool remote) {
    Guard guard(m_csLock);
    SignalRemoteMode(remote, m_pComm && m_pComm->IsLockout());
    CheckMonitor();
    Wrapped(m_pMonitor->RemoteState(MonitorFlag(remote)));
}

void CKv4882MsgExch::LockoutStateChanged(bool lockout) {
    Guard guard(m_csLock);
    SignalRemoteMode(m_pComm && m_pComm->IsRemote(), lockout);
    CheckMonitor();
    Wrapped(m_pMonitor->LockoutState(MonitorFlag(lockout)));
}

void CKv4882MsgExch::DeviceClear() {
    Guard guard(m_csLock);
    if (m_pComm) {
        m_pComm->ClearInput();
        m_pComm->ClearOutput();
    }
    // The parser thread may be in the middle of a program message whose
    // input is now gone: it starts the next one afresh.
    if (m_pParser) m_pParser->RequestClear();
    message_available_ = false;
    // Without this the status byte kept MAV for a response that is gone.
    UpdateStatusByte();
}

bool CKv4882MsgExch::ClearBetweenUnits(DWORD bound_ms) {
    if (!m_pParser) {
        DeviceClear();
        return true;
    }
    return m_pParser->BetweenUnits(std::chrono::milliseconds(bound_ms), [this] { DeviceClear(); });
}

void CKv4882MsgExch::DeviceTrigger() {
    Guard guard(m_csLock);
    if (IsClientPresent()) Wrapped(m_pMonitor->DeviceTrigger());
}

bool CKv4882MsgExch::CheckInterruptedQuery() {
    Guard guard(m_csLock);
    if (!message_available_) return true;
    InsertError(BuildComError(KV_E_INTERRUPTED_QUERY));
    if (IsClientPresent()) Wrapped(m_pMonitor->NewMessage());
    UpdateStatusByte();
    return false;
}

BYTE CKv4882MsgExch::SerialPoll() {
    request_pending_ = false;
    return m_byStb;
}

// ---- the error queue ---------------------------------------------------------

void CKv4882MsgExch::InsertError(const _com_error& error) {
    Guard guard(m_csLock);
    Insert(error, false);
}

void CKv4882MsgExch::QueueError(const _com_error& error) noexcept {
    try {
        Guard guard(m_csLock);
        Insert(error, true);
    } catch (...) {
        // Only an allocation can fail here: there is nothing to queue with.
    }
}

void CKv4882MsgExch::QueueError(HRESULT hr) noexcept {
    try {
        Guard guard(m_csLock);
        InsertOwn(hr);
    } catch (...) {
        // Only an allocation can fail here: there is nothing to queue with.
    }
}

void CKv4882MsgExch::Insert(const _com_error& error, bool tolerant) {
    // Past the bound the incoming error becomes the queue-full error, which
    // is the executive's own.
    if (IsFull()) {
        if (tolerant) return InsertOwn(KV_E_ERROR_QUEUE_FULL);
        FillOwnEntry(KV_E_ERROR_QUEUE_FULL, Spare());
        return Deliver(true, false);
    }
    CComPtr<IErrorInfo> info;
    info.Attach(error.ErrorInfo());
    const HRESULT hr = error.Error();
    CKvScpiErrorEntry& entry = Spare();
    try {
        CComPtr<IErrorInfo> sourced = info;
        const std::u16string source = SourceOf(sourced);
        if (!sourced) sourced = NewErrorInfo();
        if (source.empty()) {
            CComPtr<ICreateErrorInfo> create;
            sourced->QueryInterface(ICreateErrorInfo::iid, reinterpret_cast<void**>(&create));
            DBC_CHECK(create != NULL, E_POINTER);
            DBC_CHECK_HRESULT(create->SetSource(kExecutiveProgId));
        }
        FillEntry(hr, sourced, entry);
    } catch (...) {
        if (!tolerant) throw;
        // Reporting the failure failed: it is queued all the same, as far as
        // the broker can tell from what it carries (a device-specific error,
        // -300, when it cannot).
        FillEntry(hr, info, Spare());
    }
    Deliver(false, tolerant);
}

void CKv4882MsgExch::InsertOwn(HRESULT hr) {
    const bool full = IsFull();
    FillOwnEntry(full ? KV_E_ERROR_QUEUE_FULL : hr, Spare());
    Deliver(full, true);
}

CKvScpiErrorEntry& CKv4882MsgExch::Spare() { return Queued(queued_); }

void CKv4882MsgExch::Deliver(bool full, bool tolerant) {
    try {
        CopyErrorToMonitor(Queued(queued_));
    } catch (...) {
        if (!tolerant) throw;
        // Queued without the monitor's copy.
    }
    Enqueue(full);
    if (!tolerant) return UpdateStatusByte();
    try {
        UpdateStatusByte();
    } catch (...) {
        // The registers are set; only the monitor's copy of them failed.
    }
}

void CKv4882MsgExch::Enqueue(bool full) {
    CKvScpiErrorEntry& entry = Queued(queued_);
    m_byEsr |= EventStatusBitOfError(entry.code);
    if (full && queued_ > 0) {
        // The newest entry gives way to the queue-full error.
        CKvScpiErrorEntry& newest = Queued(queued_ - 1);
        std::swap(newest.code, entry.code);
        std::swap(newest.text, entry.text);
    } else {
        ++queued_;
    }
    // A pending response is discarded with every error.
    if (m_pComm) m_pComm->ClearOutput();
    message_available_ = false;
}

void CKv4882MsgExch::FillEntry(HRESULT hr, IErrorInfo* info, CKvScpiErrorEntry& entry) {
    try {
        if (broker_) return broker_->GetScpiErrInfo(hr, info, entry.code, entry.text);
    } catch (...) {
    }
    Unfilled(entry);
}

void CKv4882MsgExch::FillOwnEntry(HRESULT hr, CKvScpiErrorEntry& entry) {
    try {
        if (broker_) return broker_->GetExecutiveErrInfo(hr, own_source_, nullptr, 0, entry.code, entry.text);
    } catch (...) {
    }
    Unfilled(entry);
}

void CKv4882MsgExch::Unfilled(CKvScpiErrorEntry& entry) {
    entry.code = CKvScpiErrorEntry::kUnsetCode;
    entry.text.Clear();
}

void CKv4882MsgExch::CopyErrorToMonitor(const CKvScpiErrorEntry& entry) {
    CheckMonitor();
    // The text is made here only for a viewer; else when it is read.
    if (!IsClientPresent()) return;
    const std::string copy = entry.text.str() + " ";
    SendBytesToMonitor(m_pMonitor, &IWendrilObject::MessageUnitResponse,
                       reinterpret_cast<const BYTE*>(copy.data()), static_cast<ULONG>(copy.size()));
}

void CKv4882MsgExch::GetNextError(char** text, SHORT* code) {
    Guard guard(m_csLock);
    DBC_CHECK(text != NULL && code != NULL, E_POINTER);
    if (queued_ == 0) {
        static constexpr char kNoError[10] = "No error";
        *text = new char[sizeof kNoError];
        std::memcpy(*text, kNoError, sizeof kNoError);
        *code = 0;
    } else {
        const CKvScpiErrorEntry& entry = Queued(0);
        *text = entry.text.Copy().release();
        *code = entry.code;
        oldest_ = (oldest_ + 1) % errors_.size();
        --queued_;
    }
    UpdateStatusByte();
}

void CKv4882MsgExch::ClearErrorQueue() { queued_ = 0; }

// ---- the registers -----------------------------------------------------------

void CKv4882MsgExch::ClearStatus() {
    Guard guard(m_csLock);
    ClearErrorQueue();
    m_byEsr = 0;
    UpdateStatusByte();
}

void CKv4882MsgExch::OperationComplete() {
    Guard guard(m_csLock);
    m_byEsr |= ESR_OPERATION_COMPLETE;
    UpdateStatusByte();
}

BYTE CKv4882MsgExch::ReadEventStatus() {
    Guard guard(m_csLock);
    const BYTE value = m_byEsr;
    m_byEsr = 0;
    UpdateStatusByte();
    return value;
}

void CKv4882MsgExch::SetEventStatusEnable(BYTE value) {
    Guard guard(m_csLock);
    m_byEse = value;
    UpdateStatusByte();
}

void CKv4882MsgExch::SetServiceRequestEnable(BYTE value) {
    Guard guard(m_csLock);
    m_bySre = static_cast<BYTE>(value & ~STB_MSS);
    UpdateStatusByte();
}

void CKv4882MsgExch::SetMessageAvailable(bool available) {
    Guard guard(m_csLock);
    message_available_ = available;
    UpdateStatusByte();
}

void CKv4882MsgExch::UpdateStatusByte() {
    BYTE stb = 0;
    if (m_byEsr & m_byEse) stb |= STB_ESB;
    if (queued_ != 0) stb |= STB_ERROR_QUEUE;
    if (message_available_) stb |= STB_MAV;
    if (stb & m_bySre) stb |= STB_MSS;
    // A serial poll clears the pending request, then reads the byte. With the
    // summary set, the store and the look at the request below are ordered
    // against the poll's: either it reads the new byte, or this finds the
    // request cleared and raises a new one. Without it the byte is only read,
    // and a release store (no locked instruction) is enough.
    if ((stb & STB_MSS) != 0) m_byStb.store(stb, std::memory_order_seq_cst);
    else m_byStb.store(stb, std::memory_order_release);
    const BYTE masked = static_cast<BYTE>(stb & (m_bySre | STB_MSS));
    if (stb & STB_MSS) {
        // Only a new reason raises a request, and only one is pending at a time.
        if ((masked & last_summary_) != masked && !request_pending_ && m_pComm) {
            m_pComm->RequestService();
            request_pending_ = true;
        }
    } else if (request_pending_) {
        if (m_pComm) m_pComm->CancelServiceRequest();
        request_pending_ = false;
    }
    last_summary_ = masked;
    CheckMonitor();
    DBC_CHECK_HRESULT_TEXT(m_pMonitor->StatusBytes(stb, m_bySre), "m_pMonitor->StatusBytes(m_byStb.allBits, m_bySre)");
    DBC_CHECK_HRESULT_TEXT(m_pMonitor->EventStatus(m_byEsr, m_byEse), "m_pMonitor->EventStatus(m_byEsr.allBits, m_byEse)");
}

// ---- remote and local ----------------------------------------------------------

HRESULT CKv4882MsgExch::ReturnToLocal() {
    Guard guard(m_csLock);
    try {
        DBC_CHECK(m_pComm != NULL, E_POINTER);
        if (m_pComm->IsLockout()) {
            m_byEsr |= ESR_USER_REQUEST;
            UpdateStatusByte();
        } else {
            m_pComm->ReturnToLocal();
        }
        return S_OK;
    } catch (const QuorError::ECOMError& error) {
        QuorError::LogException(&error, "Error in KV Kv4882MsgExch::ReturnToLocal()", __FILE__, __LINE__, 0);
        return error.GetHResult();
    } catch (...) {
        QuorError::CentralLogWrite(1, "UNEXPECTED in KV Kv4882MsgExch::ReturnToLocal().");
        return E_UNEXPECTED;
    }
}

void CKv4882MsgExch::SignalRemoteMode(bool remote, bool lockout) {
    Guard guard(m_csLock);
    CComPtr<IBasicPlatform2> platform;
    if (IBasicPlatform* basic = m_pResProv ? m_pResProv->GetPlatform() : nullptr)
        basic->QueryInterface(IBasicPlatform2::iid, reinterpret_cast<void**>(&platform));
    if (!platform) {
        QuorError::CentralLogWrite(
            1, "Error accessing VESK Basic Platform2, while trying to signal remote mode change");
        return;
    }
    Wrapped(platform->SetRemoteMode(RemoteMode(remote, lockout)));
}

// ---- the channel ---------------------------------------------------------------

void CKv4882MsgExch::AttachChannel(std::unique_ptr<CKv4882CommExch> channel) {
    Guard guard(m_csLock);
    m_pConfig = m_pResProv ? m_pResProv->GetConfig() : nullptr;
    m_pMonitor.Release();
    CComPtr<IUnknown> monitor;
    if (m_pResProv) monitor.Attach(m_pResProv->GetMonitor());  // given with a reference
    if (monitor) monitor->QueryInterface(IWendrilObject::iid, reinterpret_cast<void**>(&m_pMonitor));
    m_pComm = std::move(channel);
}

std::unique_ptr<CKv4882CommExch> CKv4882MsgExch::DetachChannel() {
    Guard guard(m_csLock);
    return std::move(m_pComm);
}

bool CKv4882MsgExch::IsClientPresent() {
    if (!m_pMonitor) return false;
    LONG present = 0;
    Wrapped(m_pMonitor->get_IsClientPresent(&present));
    return present != 0;
}

void CKv4882MsgExch::CheckMonitor() { DBC_CHECK(m_pMonitor != NULL, E_POINTER); }

}  // namespace quor::remote
