/*
 * Moves bytes between a transport and the parser through two queues and mirrors the traffic to a
 * monitor. Received bytes go in through ReceiveBytes and come out as units from GetNextMessage;
 * responses go in through SendResponse and come out through ReadOutput. The output bytes, the
 * block start and the has_output_ flag belong together and change under the output lock.
 * InitiateCommunication has to succeed before TerminateCommunication does anything.
 */
#include "remote/exchange/kv4882_comm_exch.h"

#include <algorithm>
#include <string>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "remote/exchange/monitor_bytes.h"

namespace quor::remote {
namespace {

// Monitor calls are made as through an interface wrapper: a failure is a COM error.
void Wrapped(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
}

}  // namespace

CKv4882CommExch::CKv4882CommExch() {
    InitializeCriticalSection(&output_lock_);
    InitializeCriticalSection(&state_lock_);
}

CKv4882CommExch::~CKv4882CommExch() {
    DeleteCriticalSection(&state_lock_);
    DeleteCriticalSection(&output_lock_);
}

void CKv4882CommExch::ReturnToLocal() {
    quor::win::CriticalSectionLock guard(state_lock_);
    remote_ = false;
}

void CKv4882CommExch::SendResponse(ULONG count, const BYTE* bytes, bool end) {
    quor::win::CriticalSectionLock guard(output_lock_);
    if (count != 0) output_.append(bytes, count);
    NoteOutput();
    // The output lock is still held here, so the monitor sees the bytes in the order in which they
    // entered the queue. If the call throws, the bytes stay queued.
    if (count != 0 && IsClientPresent()) SendBytesToMonitor(monitor_, &IWendrilObject::MessageUnitResponse, bytes, count);
    if (end && IsClientPresent()) Wrapped(monitor_->NewMessage());
}

void CKv4882CommExch::ClearInput() { input_.Clear(); }

// An empty output has nothing to clear (its block start is then 0 too): a
// failure, which clears the output, takes no lock for it.
void CKv4882CommExch::ClearOutput() {
    if (!has_output_.load(std::memory_order_acquire)) return;
    quor::win::CriticalSectionLock guard(output_lock_);
    output_.clear();
    block_start_ = 0;
    NoteOutput();
}

// The release store pairs with the acquire load in ClearOutput, which uses the flag to decide
// without the lock.
void CKv4882CommExch::NoteOutput() { has_output_.store(!output_.empty(), std::memory_order_release); }

void CKv4882CommExch::RequestService() {}

void CKv4882CommExch::CancelServiceRequest() {}

void CKv4882CommExch::FormatBlockHeader(bool begin) {
    quor::win::CriticalSectionLock guard(output_lock_);
    if (begin) {
        block_start_ = output_.size();
        return;
    }
    // A block start past the end means the queue was emptied meanwhile: the
    // header then goes in front of what is there now.
    const std::size_t start = std::min(block_start_, output_.size());
    // With 3 bytes queued before the block and 12 bytes of data after it, the start is 3 and the
    // size 15. The length text is "12", its own length is 2, and "#212" goes in at position 3.
    const std::string digits = std::to_string(output_.size() - start);
    const std::string header = "#" + std::to_string(digits.size()) + digits;
    output_.insert(start, header);
    NoteOutput();
}

void CKv4882CommExch::ReceiveBytes(ULONG count, const BYTE* bytes, bool end) { input_.Append(count, bytes, end); }

bool CKv4882CommExch::ReadOutput(ULONG& count, BYTE* buffer) {
    quor::win::CriticalSectionLock guard(output_lock_);
    if (output_.empty()) {
        count = 0;
        return false;
    }
    // On entry count is the room in the buffer, from here on the number of bytes moved.
    count = static_cast<ULONG>(output_.take(buffer, count));
    // Taking bytes from the front shifts an open block forward: a start of 10 becomes 6 after 4
    // bytes, and 0 once the read reaches into the block.
    block_start_ = block_start_ > count ? block_start_ - count : 0;
    NoteOutput();
    return !output_.empty();
}

void CKv4882CommExch::SetLockoutState(bool lockout) {
    lockout_ = lockout;
    if (owner_) owner_->LockoutStateChanged(lockout);
}

HRESULT CKv4882CommExch::Open() {
    quor::win::CriticalSectionLock guard(state_lock_);
    remote_ = false;
    lockout_ = false;
    return S_OK;
}

void CKv4882CommExch::Close() {}

HRESULT CKv4882CommExch::Configure() { return S_OK; }

HRESULT CKv4882CommExch::InitiateCommunication(IUnknown* settings, IWendrilObject* monitor,
                                               CKv4882MsgExchBase* owner) {
    if (initiated_) return S_FALSE;
    try {
        // Stored before anything is opened, because an overriding Open reads its configuration
        // through Settings().
        settings_ = settings;
        monitor_ = monitor;
        owner_ = owner;
        DBC_CHECK(monitor_ != NULL, E_POINTER);
        Wrapped(monitor_->Clear());
        ClearInput();
        ClearOutput();
        // This virtual call opens the derived transport. The qualified call after it runs the base
        // reset, so both flags start false even if the override does not call the base.
        DBC_CHECK_HRESULT_TEXT(Open(), "InitiateCommunication()");
        DBC_CHECK_HRESULT_TEXT(CKv4882CommExch::Open(), "CKv4882CommExch::InitiateCommunication()");
        initiated_ = true;
        return S_OK;
    } catch (const QuorError::ECOMError& error) {
        QuorError::LogException(&error, "CKv4882CommExch::SetupInterface Error setting up comm interface.", __FILE__,
                                __LINE__, 0);
        return error.GetHResult();
    } catch (...) {
        QuorError::CentralLogWrite(1, "UNEXPECTED in KV CKv4882CommExch::SetupInterface.");
        return E_UNEXPECTED;
    }
}

void CKv4882CommExch::TerminateCommunication() {
    if (!initiated_) return;
    initiated_ = false;
    // The transport closes before the queues are emptied, so it cannot put new bytes into them
    // afterwards.
    Close();
    ClearInput();
    ClearOutput();
}

bool CKv4882CommExch::GetNextMessage(std::unique_ptr<CKvQueuedMessage>& unit) {
    if (!input_.Pop(unit)) return false;
    // The unit has already left the queue here, so if the monitor call throws, the caller still
    // holds it in `unit`.
    if (IsClientPresent()) {
        const auto& raw = unit->GetRawBytes();
        SendBytesToMonitor(monitor_, &IWendrilObject::MessageUnit, raw.data(), static_cast<ULONG>(raw.size()));
    }
    return true;
}

void CKv4882CommExch::SetRemoteState(bool remote) {
    if (remote != remote_) {
        quor::win::CriticalSectionLock guard(state_lock_);
        remote_ = remote;
    }
    if (owner_) owner_->RemoteStateChanged(remote);
}

std::size_t CKv4882CommExch::OutputLength() {
    quor::win::CriticalSectionLock guard(output_lock_);
    return output_.size();
}

bool CKv4882CommExch::IsClientPresent() {
    if (!monitor_) return false;
    LONG present = 0;
    Wrapped(monitor_->get_IsClientPresent(&present));
    return present != 0;
}

}  // namespace quor::remote
