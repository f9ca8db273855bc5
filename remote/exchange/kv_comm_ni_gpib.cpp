/*
 * Joins the GPIB device library to the executive's channel: the channel reads the settings and
 * owns one device object, whose handlers the library calls on its own threads. A complete message
 * goes into the input queue, and its handler then blocks until the response is flushed or the
 * queue is cleared. A finished response is sent in chunks through a single output buffer, with a
 * wait for the library's report between chunks. Closing must wake both waits before the library's
 * device is deleted.
 */
#include "remote/exchange/kv_comm_ni_gpib.h"

#include <new>
#include <string>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "platform/win/handle.h"
#include "platform/win/sync.h"
#include "remote/exchange/gpib_board_restart.h"
#include "remote/parser/executive_messages.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote {
namespace {

struct StatusText {
    LONG code;
    const char* text;
};
// Searched from the top by GetStatusText; a code that is not listed, such as 4, gets
// kUnknownStatusText.
constexpr StatusText kStatusTexts[] = {
    {0, "GPIB Device, Morvane : NIDEVICE_STATUS_SUCCESS"},
    {2, "GPIB Device, Morvane : NIDEVICE_STATUS_DEVICE_ALREADY_ENABLED"},
    {3, "GPIB Device, Morvane : NIDEVICE_STATUS_DEVICE_ALREADY_EXISTS"},
    {5, "GPIB Device, Morvane : NIDEVICE_STATUS_DEVICE_NOT_ENABLED"},
    {6, "GPIB Device, Morvane : NIDEVICE_STATUS_DEVICE_SETTINGS_INVALID"},
    {7, "GPIB Device, Morvane : NIDEVICE_STATUS_DRIVER_FAULT"},
    {9, "GPIB Device, Morvane : NIDEVICE_STATUS_EVENT_MSG_LOOP_ENABLED"},
    {10, "GPIB Device, Morvane : NIDEVICE_STATUS_EVENT_MSG_UNAVAILABLE"},
    {11, "GPIB Device, Morvane : NIDEVICE_STATUS_HARDWARE_DISABLED"},
    {12, "GPIB Device, Morvane : NIDEVICE_STATUS_HARDWARE_INITIALIZATION_FAULT"},
    {13, "GPIB Device, Morvane : NIDEVICE_STATUS_HARDWARE_NOT_FOUND"},
    {14, "GPIB Device, Morvane : NIDEVICE_STATUS_INPUT_QUEUE_ALREADY_ENABLED"},
    {15, "GPIB Device, Morvane : NIDEVICE_STATUS_INSUFFICIENT_MEMORY"},
    {16, "GPIB Device, Morvane : NIDEVICE_STATUS_MSG_BUFFER_INVALID"},
    {17, "GPIB Device, Morvane : NIDEVICE_STATUS_MSG_BUFFER_NOT_ON_32BIT_BOUNDARY"},
    {18, "GPIB Device, Morvane : NIDEVICE_STATUS_MSG_BUFFER_SIZE_INVALID"},
    {21, "GPIB Device, Morvane : NIDEVICE_STATUS_MULTI_THREAD_NOT_SUPPORTED"},
    {24, "GPIB Device, Morvane : NIDEVICE_STATUS_RESPONSE_MSG_ALREADY_QUEUED"},
    {25, "GPIB Device, Morvane : NIDEVICE_STATUS_RESPONSE_MSG_NOT_QUEUED"},
    {26, "GPIB Device, Morvane : NIDEVICE_STATUS_STB_REQUESTED_EVENT_ENABLED"},
};
constexpr char kUnknownStatusText[] = "GPIB Device, Morvane : Unknown Status Code";

// The executive's sentences go to the central event log with event type 1.
void Log(const char* text) { QuorError::CentralLogWrite(1, text); }

// The library calls the handlers on its own threads: nothing may escape into it.
template <class Body>
void Guarded(const char* method, Body&& body) noexcept {
    // The function is noexcept, so an exception leaving it would end the process. A body that
    // throws stops there, and the handler carries on after the Guarded call.
    try {
        body();
    } catch (...) {
        QuorError::CentralLogWrite(1, std::string("UNEXPECTED in KvCommNiGpib::") + method + ".");
    }
}

LONG TimingCode(LINDRELLib::EBusTiming timing) {
    switch (timing) {
        case LINDRELLib::DELAY_350NS:
            return 0;
        case LINDRELLib::DELAY_500NS:
            return 1;
        default:
            return 2;
    }
}

}  // namespace

// ---- CNiGpibDevice ----------------------------------------------------------------------

CNiGpibDevice::Event::Event() : handle(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

// The handle is null when the event could not be created, and there is nothing to close then.
CNiGpibDevice::Event::~Event() {
    if (handle) CloseHandle(handle);
}

// The result of Construct is not raised: after a failure the object still exists, with the reason
// in status_ and in the log.
CNiGpibDevice::CNiGpibDevice(CKvCommNiGpib* owner, BYTE primary, LONG timing, bool high_speed) : owner_(owner) {
    Construct(primary, timing, high_speed);
}

// Close has normally run Shutdown already; the DeviceExists test in it decides whether there is
// still a device to delete.
CNiGpibDevice::~CNiGpibDevice() { Shutdown(); }

void CNiGpibDevice::Shutdown() {
    // A waiting flush or input handler goes on, and none starts waiting,
    // before the library's device (and with it its threads) goes away.
    closing_ = true;
    // Setting the events after closing_ covers both timings. A handler that tested closing_ too
    // early finds its event set and passes the wait, and one that resets the event after this
    // point sees closing_ and does not wait.
    SetEvent(m_hWaitForValidQuery.handle);
    SetEvent(m_hWaitForSendData.handle);
    if (!DeviceExists()) return;
    const LONG status = Delete();
    if (status != NIDEVICE_STATUS_SUCCESS) Log(GetStatusText(status));
}

const char* CNiGpibDevice::GetStatusText(LONG code) {
    for (const auto& entry : kStatusTexts)
        if (entry.code == code) return entry.text;
    return kUnknownStatusText;
}

// The steps build on each other and stop at the first failure: buffers, board restart, device,
// event reports, first input buffer. The restart comes before Create so that the device is made on
// the re-enabled card; its result is not used, so a missing setupapi.dll does not stop the
// construction.
bool CNiGpibDevice::Construct(BYTE primary, LONG timing, bool high_speed) {
    if (!MakeBuffer(input_, kInputBufferSize, "GPIB Device, Morvane: Could not allocate input msg buffer") ||
        !MakeBuffer(output_, kOutputBufferSize, "GPIB Device, Morvane: Could not allocate output msg buffer"))
        return false;
    RestartGpibBoard(kGpibBoardSetupClass);
    if (!Check(Create(primary, nidevice::kNoSecondaryAddress, timing, high_speed, 0, true))) return false;
    using Enable = LONG (CNiDeviceWrapper::*)();
    // The four enable calls run in the order listed, and status_ keeps the status of the one that
    // failed.
    for (Enable enable : {&CNiDeviceWrapper::EnableDeviceTriggerEvent, &CNiDeviceWrapper::EnableHardwareEvent,
                          &CNiDeviceWrapper::EnableRemoteLocalEvent, &CNiDeviceWrapper::EnableStatusByteRequestEvent})
        if (!Check((this->*enable)())) return false;
    // The library needs a posted buffer to receive into. There is just this one, and
    // InputQueueEventHandler posts it again after each event.
    return Check(PostInputBuffer(input_.get()));
}

// Two different failures end here: the buffer object itself could not be allocated, or it exists
// but reports itself invalid. After the second the pointer is not null, which is why SendChunks
// tests both the pointer and IsValid.
bool CNiGpibDevice::MakeBuffer(std::unique_ptr<CNiMsgBuffer>& buffer, ULONG size, const char* allocation_failed) {
    buffer.reset(new (std::nothrow) CNiMsgBuffer(size));
    if (!buffer) {
        status_ = NIDEVICE_STATUS_INSUFFICIENT_MEMORY;
        Log(allocation_failed);
        return false;
    }
    if (buffer->IsValid()) return true;
    status_ = NIDEVICE_STATUS_MSG_BUFFER_INVALID;
    Log(buffer->GetStatus() == CNiMsgBuffer::kInvalidSize ? "GPIB Device, Morvane: invalid buffer size"
                                                          : "GPIB Device, Morvane: error allocating buffer");
    return false;
}

// Success is stored too, so status_ reflects the latest checked step and not the first failure.
bool CNiGpibDevice::Check(LONG status) {
    status_ = status;
    if (status == NIDEVICE_STATUS_SUCCESS) return true;
    Log(GetStatusText(status));
    return false;
}

void CNiGpibDevice::ReleaseInput() { SetEvent(m_hWaitForValidQuery.handle); }

void CNiGpibDevice::ReleaseOutput() { SetEvent(m_hWaitForSendData.handle); }

void CNiGpibDevice::QueueError(HRESULT hr) {
    CKv4882MsgExchBase* exchange = owner_->Owner();
    if (!exchange) return;
    exchange->InsertError(_com_error(hr));
    // An ignored trigger is queued as an error like the others but does not start a new message on
    // the monitor.
    if (hr == KV_E_TRIGGER_IGNORED) return;
    IWendrilObject* monitor = owner_->Monitor();
    LONG present = 0;
    // Unlike the base channel's monitor calls, a failure here is passed over and does not throw,
    // as the error has already been queued.
    if (monitor && SUCCEEDED(monitor->get_IsClientPresent(&present)) && present) monitor->NewMessage();
}

void CNiGpibDevice::InputQueueEventHandler(LONG event, CNiMsgBuffer* buffer) {
    Guarded("InputQueueEventHandler", [&] {
        CKv4882MsgExchBase* exchange = owner_->Owner();
        // A new message while a response waits to be read is dropped (the
        // exchange queues the interrupted-query error).
        if (exchange && !exchange->CheckInterruptedQuery()) return;
        switch (event) {
            case END_MSG_RECEIVED:
                EndOfMessage(buffer);
                break;
            case BUFFER_FULL:
                // The message goes on in the next buffer; after a trigger it is dropped anyway.
                if (buffer && !trigger_received_) owner_->ReceiveBytes(buffer->GetLength(), buffer->GetData(), false);
                if (buffer) buffer->SetLength(0);
                Log("GPIB Device, Morvane : input buffer is full, message too large");
                break;
            case MSG_UNTERMINATED:
                if (UnterminatedQuery() != NIDEVICE_STATUS_SUCCESS) QueueError(KV_E_UNTERMINATED_QUERY);
                break;
            case TRIGGER_RECEIVED:
                // The mark lasts until the end of the message: BUFFER_FULL discards its data
                // meanwhile, and EndOfMessage then drops the rest and clears the mark.
                trigger_received_ = true;
                QueueError(KV_E_GET_IN_PROGRAM_MESSAGE);
                break;
            default:
                break;
        }
    });
    // Outside the guarded body on purpose of flow: the early return for an interrupted query and a
    // caught exception both still reach it. Without the buffer posted again, no further input
    // could arrive.
    status_ = PostInputBuffer(input_.get());
}

void CNiGpibDevice::EndOfMessage(CNiMsgBuffer* buffer) {
    // The exchange reads and clears the mark in one step, so a trigger spoils one message and not
    // the next. The base ClearInput is named because the override would also set
    // m_hWaitForValidQuery, and this handler is not waiting.
    if (trigger_received_.exchange(false)) {
        // The whole message is dropped, with what earlier buffers handed over of it.
        owner_->CKv4882CommExch::ClearInput();
    } else if (!buffer || buffer->GetLength() == 0) {
        Log("GPIB Device, Morvane : Empty message received");
    } else {
        // The reset must come before the bytes are handed over. The parser thread may answer
        // before this thread reaches the wait, and a later reset would wipe out that signal and
        // leave the handler blocked.
        ResetEvent(m_hWaitForValidQuery.handle);
        owner_->ReceiveBytes(buffer->GetLength(), buffer->GetData(), true);
        // FlushOutput, ReleaseInput or Shutdown ends this wait. Until then the input buffer is not
        // posted again, so the next message is held back while this one is processed.
        if (!closing_) WaitForSingleObject(m_hWaitForValidQuery.handle, INFINITE);
    }
    // Dropped and empty messages are acknowledged as well; a normal one is acknowledged after the
    // wait.
    if (AcknowledgeEndOfMessage() != NIDEVICE_STATUS_SUCCESS) QueueError(KV_E_END_OF_MESSAGE_ACK);
}

void CNiGpibDevice::FlushOutput() {
    // A message without a response still ends here, and its input handler has to be released all
    // the same.
    if (owner_->OutputLength() == 0) {
        SetEvent(m_hWaitForValidQuery.handle);
        return;
    }
    // Set before anything is queued, because the OUTPUT_LAST handler clears it and may run as soon
    // as the controller has read the response.
    if (CKv4882MsgExchBase* exchange = owner_->Owner()) exchange->SetMessageAvailable(true);
    if (QueryDetected() != NIDEVICE_STATUS_SUCCESS) QueueError(KV_E_QUERY_DETECTED);
    // The input handler is released before the sending starts, so it can acknowledge the message
    // and post its buffer again while SendChunks waits for the controller. A new message arriving
    // in that time can then be noticed.
    SetEvent(m_hWaitForValidQuery.handle);
    owner_->SetSending(true);
    SendChunks();
    owner_->SetSending(false);
}

void CNiGpibDevice::SendChunks() {
    if (!output_ || !output_->IsValid()) {
        // Without an output buffer nothing can leave: the response is dropped.
        owner_->CKv4882CommExch::ClearOutput();
        return;
    }
    for (;;) {
        // ReadOutput overwrites count, so each round starts again from the full capacity. With a
        // capacity of 1000 and 2500 bytes queued, and no line feed added, two chunks of 1000 go
        // out marked as not last, each followed by a wait, then 500 marked as last.
        ULONG count = output_->GetCapacity();
        const bool more = owner_->ReadOutput(count, output_->GetData());
        output_->SetLength(count);
        if (!more) {
            // Nothing read and nothing left means that the queue was cleared in the meantime, so
            // there is no last chunk to queue.
            if (count == 0) return;
            more_to_send_ = false;
            const LONG status = QueueResponse(output_.get(), true);
            if (status != NIDEVICE_STATUS_SUCCESS) Log(GetStatusText(status));
            return;
        }
        // The event and more_to_send_ are prepared before the chunk is queued, because its report
        // can arrive on a library thread before QueueResponse returns.
        ResetEvent(m_hWaitForSendData.handle);
        more_to_send_ = true;
        const LONG status = QueueResponse(output_.get(), false);
        if (status != NIDEVICE_STATUS_SUCCESS) {
            // No chunk is in flight, so no report of it would ever come:
            // the rest of the response is dropped instead of waited for.
            Log(GetStatusText(status));
            more_to_send_ = false;
            owner_->CKv4882CommExch::ClearOutput();
            return;
        }
        // The one output buffer must not be refilled while the library is still sending from it.
        // ClearOutput ends the wait too, and the next read then finds the queue empty unless new
        // bytes have come in.
        if (!closing_) WaitForSingleObject(m_hWaitForSendData.handle, INFINITE);
    }
}

void CNiGpibDevice::OutputQueueEventHandler(LONG event, CNiMsgBuffer*) {
    Guarded("OutputQueueEventHandler", [&] {
        CKv4882MsgExchBase* exchange = owner_->Owner();
        switch (event) {
            case OUTPUT_LAST:
                // The same event reports a sent chunk and a sent response. While more is to come
                // it wakes SendChunks; after the last chunk it ends message available.
                if (more_to_send_)
                    SetEvent(m_hWaitForSendData.handle);
                else if (exchange)
                    exchange->SetMessageAvailable(false);
                break;
            case MSG_INTERRUPTED:
                QueueError(KV_E_INTERRUPTED_QUERY);
                break;
            case CLEAR_RECEIVED:
                if (exchange) exchange->SetMessageAvailable(false);
                break;
            default:
                break;
        }
    });
}

BYTE CNiGpibDevice::StatusByteRequestedEventHandler() {
    // Zero is the answer when there is no owner or when the poll throws.
    BYTE status_byte = 0;
    Guarded("StatusByteRequestedEventHandler", [&] {
        if (CKv4882MsgExchBase* exchange = owner_->Owner()) status_byte = exchange->SerialPoll();
    });
    return status_byte;
}

void CNiGpibDevice::DeviceClearEventHandler() {
    Guarded("DeviceClearEventHandler", [&] {
        if (CKv4882MsgExchBase* exchange = owner_->Owner()) exchange->DeviceClear();
    });
}

void CNiGpibDevice::DeviceTriggerEventHandler() {
    Guarded("DeviceTriggerEventHandler", [&] { QueueError(KV_E_TRIGGER_IGNORED); });
}

void CNiGpibDevice::RemoteLocalEventHandler(LONG state) {
    // Any nonzero state counts as remote.
    Guarded("RemoteLocalEventHandler", [&] { owner_->SetRemoteState(state != 0); });
}

void CNiGpibDevice::HardwareEventHandler(LONG state) {
    if (state == 0) Log("GPIB Device, Morvane : GPIB hardware unavailable");
    if (state == 1) Log("GPIB Device, Morvane : GPIB hardware fault");
}

// ---- CKvCommNiGpib -----------------------------------------------------------------------

CKvCommNiGpib::~CKvCommNiGpib() { CKvCommNiGpib::Close(); }

void CKvCommNiGpib::LogFailure(LONG status) {
    if (status != NIDEVICE_STATUS_SUCCESS) Log(CNiGpibDevice::GetStatusText(status));
}

// The remote flag is not changed here, unlike in the base: it follows when the library reports the
// change to RemoteLocalEventHandler.
void CKvCommNiGpib::ReturnToLocal() {
    if (m_pNiDevice) LogFailure(m_pNiDevice->GoToLocal());
}

void CKvCommNiGpib::SendResponse(ULONG count, const BYTE* bytes, bool end) {
    CKv4882CommExch::SendResponse(count, bytes, end);
    // The bytes are queued first and sent when the response ends, on the caller's thread, which
    // blocks while chunks are outstanding. The closing call may carry no bytes; it still has to
    // reach FlushOutput, which also releases the input handler.
    if (m_pNiDevice && end) m_pNiDevice->FlushOutput();
}

void CKvCommNiGpib::ClearInput() {
    CKv4882CommExch::ClearInput();
    // The message the input handler waits for is gone with the queue.
    if (m_pNiDevice) m_pNiDevice->ReleaseInput();
}

void CKvCommNiGpib::ClearOutput() {
    // The queue is emptied before the wait is released, so that a woken SendChunks does not go on
    // with the old response.
    CKv4882CommExch::ClearOutput();
    if (m_pNiDevice) m_pNiDevice->ReleaseOutput();
}

void CKvCommNiGpib::RequestService() {
    if (m_pNiDevice) LogFailure(m_pNiDevice->RequestService());
}

void CKvCommNiGpib::CancelServiceRequest() {
    if (m_pNiDevice) LogFailure(m_pNiDevice->CancelServiceRequest());
}

bool CKvCommNiGpib::ReadOutput(ULONG& count, BYTE* buffer) {
    if (!IsLineFeedAtEnd()) return CKv4882CommExch::ReadOutput(count, buffer);
    const ULONG room = count;
    if (room == 0 || OutputLength() == 0) return CKv4882CommExch::ReadOutput(count, buffer);
    // When the waiting bytes would fill the buffer exactly, one is held back so that the line feed
    // does not have to travel alone. With room for 8 and 8 waiting, 7 go now and the last one goes
    // with the line feed next time; with 7 waiting, all 7 and the line feed fit.
    ULONG take = OutputLength() == room ? room - 1 : room;
    const bool more = CKv4882CommExch::ReadOutput(take, buffer);
    // Taking all that was left leaves room for the line feed (none when the
    // queue was emptied meanwhile: a cleared response sends nothing).
    if (!more && take > 0 && take < room) buffer[take++] = '\n';
    count = take;
    return more;
}

HRESULT CKvCommNiGpib::Open() {
    try {
        // Opening again without a Close in between fails with E_FAIL and leaves the existing
        // device untouched.
        DBC_CHECK(m_pNiDevice == NULL, E_FAIL);
        DBC_CHECK_TEXT(Settings() != NULL, E_POINTER, "m_pConfig != NULL");
        CComPtr<LINDRELLib::IKvGpibConfig> pCfg;
        Settings()->QueryInterface(LINDRELLib::IKvGpibConfig::iid, reinterpret_cast<void**>(&pCfg));
        // The interface pointer decides, not the result of QueryInterface: settings of another
        // kind leave it null and give E_NOINTERFACE.
        DBC_CHECK(pCfg != NULL, E_NOINTERFACE);
        LINDRELLib::EBusTiming timing = LINDRELLib::DELAY_350NS;
        LINDRELLib::EGpibWriteEnd write_end = LINDRELLib::LAST_WRITE_EOS_EOI;
        LONG primary = 0;
        VARIANT_BOOL high_speed = VARIANT_FALSE;
        DBC_CHECK_HRESULT(pCfg->get_BusTiming(&timing));
        DBC_CHECK_HRESULT(pCfg->get_EndSequenceOnWrite(&write_end));
        DBC_CHECK_HRESULT(pCfg->get_PrimaryAddress(&primary));
        DBC_CHECK_HRESULT(pCfg->get_HighSpeed488(&high_speed));
        // Set before the device exists, since library threads may call into the channel as soon as
        // it is created.
        SetLineFeedAtEnd(write_end == LINDRELLib::LAST_WRITE_EOS_EOI);
        // Just the low byte of the address is passed on: 5 stays 5, and 261 would become 5 as
        // well.
        m_pNiDevice = std::make_unique<CNiGpibDevice>(this, static_cast<BYTE>(primary & 0xFF), TimingCode(timing),
                                                      high_speed != VARIANT_FALSE);
        return S_OK;
    } catch (const QuorError::ECOMError& error) {
        QuorError::LogException(&error, "Error in GPIB comm initialization.", __FILE__, __LINE__, 0);
        return error.GetHResult();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

void CKvCommNiGpib::Close() {
    // The library's threads end before the pointer they read is cleared.
    if (m_pNiDevice) m_pNiDevice->Shutdown();
    // A unique_ptr nulls itself before it destroys its object, so Shutdown could not be left to
    // the destructor. The null pointer also lets a later Open pass its first check.
    m_pNiDevice.reset();
}

}  // namespace quor::remote
