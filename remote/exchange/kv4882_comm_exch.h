#pragma once
// CKv4882CommExch: the communication channel of the executive, the common
// part of its GPIB, RS-232 and COM channels.
//
// The base owns both directions of the message exchange: the program-message
// queue that the transport feeds and the parser thread empties unit by unit,
// and the output byte queue that the response formatter fills and the
// transport drains. It keeps the remote and local-lockout flags and reports
// every setting of either to its owner, the message-exchange control; and it
// copies received units and produced responses to the traffic monitor while
// a viewer is connected.
//
// A derived channel overrides the transport operations (Open, Close,
// Configure, RequestService, CancelServiceRequest, ReturnToLocal) and
// extends SendResponse to send the output when a response ends.
//
// Locks: the output lock guards the output queue; the state lock guards the
// writes of the remote flag and the reset in Open. The owner is always told
// after the state lock is released, so the owner's lock may be held while a
// channel lock is taken but never the reverse. The flags themselves are read
// without a lock.
//
// Monitor calls that fail raise _com_error (SendResponse and GetNextMessage
// pass it on, their locks released).
#include <atomic>
#include <cstddef>
#include <memory>

#include "platform/com/com_ptr.h"
#include "platform/win/sync.h"
#include "remote/exchange/kv4882_msg_exch_base.h"
#include "remote/exchange/message_queue.h"
#include "remote/exchange/output_bytes.h"
#include "remote/monitor/wendril_interfaces.h"

namespace quor::remote {

class CKv4882CommExch {
public:
    CKv4882CommExch();
    virtual ~CKv4882CommExch();
    CKv4882CommExch(const CKv4882CommExch&) = delete;
    CKv4882CommExch& operator=(const CKv4882CommExch&) = delete;

    // Base: remote := false under the state lock; the owner is not told.
    virtual void ReturnToLocal();
    // Appends `count` bytes of one response unit to the output queue and
    // copies them to the monitor; `end` marks the end of the program
    // message's response (a derived channel then sends the output). The
    // formatter ends every response with a zero-length call with end true.
    virtual void SendResponse(ULONG count, const BYTE* bytes, bool end);
    virtual void ClearInput();
    virtual void ClearOutput();
    // Base: nothing.
    virtual void RequestService();
    virtual void CancelServiceRequest();
    // Writes the header of a definite-length arbitrary block: true before
    // the block's data is sent (remembers where the block starts), false
    // after it (inserts "#<digits><length>" there, "#10" for no data).
    // Blocks do not nest.
    virtual void FormatBlockHeader(bool begin);
    // Bytes from the controller; `end` is true when they ended with END.
    virtual void ReceiveBytes(ULONG count, const BYTE* bytes, bool end);
    // Moves up to `count` bytes from the front of the output queue into
    // `buffer`; `count` becomes the number moved. True while bytes are left.
    virtual bool ReadOutput(ULONG& count, BYTE* buffer);
    // Stores the flag and tells the owner, changed or not.
    virtual void SetLockoutState(bool lockout);
    // Base: local without lockout; S_OK.
    virtual HRESULT Open();
    // Base: nothing.
    virtual void Close();
    // Base: S_OK.
    virtual HRESULT Configure();

    // Stores the settings object, the monitor and the owner, clears both
    // queues and opens the transport: S_OK, S_FALSE when already initiated,
    // or the failure (logged) and the channel stays not initiated.
    HRESULT InitiateCommunication(IUnknown* settings, IWendrilObject* monitor, CKv4882MsgExchBase* owner);
    // Closes the transport and empties both queues; nothing when not initiated.
    void TerminateCommunication();
    // The next complete message unit (the caller owns it), copied to the
    // monitor while a viewer is connected; the unit `unit` held is given back
    // to the queue. False when there is none, and `unit` stays.
    bool GetNextMessage(std::unique_ptr<CKvQueuedMessage>& unit);
    // Stores the flag and tells the owner, changed or not.
    void SetRemoteState(bool remote);
    bool IsRemote() const { return remote_; }
    bool IsLockout() const { return lockout_; }
    void SetLineFeedAtEnd(bool line_feed) { line_feed_at_end_ = line_feed; }
    bool IsLineFeedAtEnd() const { return line_feed_at_end_; }
    bool IsInitiated() const { return initiated_; }

    // Signalled while the program-message queue may hold units; the parser
    // thread waits on it.
    HANDLE GetInputEvent() const { return input_.GetEvent(); }

protected:
    CKv4882MsgExchBase* Owner() const { return owner_; }
    IUnknown* Settings() const { return settings_; }
    IWendrilObject* Monitor() const { return monitor_; }
    // The GPIB channel's mark while it writes the output.
    void SetSending(bool sending) { sending_ = sending; }
    bool IsSending() const { return sending_; }
    // Bytes waiting in the output queue.
    std::size_t OutputLength();
    // Whether a viewer is connected to the monitor.
    bool IsClientPresent();
    // How long a unit may stay open past line feeds without a byte (see
    // CKvMessageQueue::SetStallBound).
    void SetInputStallBound(DWORD milliseconds) { input_.SetStallBound(milliseconds); }

private:
    // Under the output lock, after output_ changed.
    void NoteOutput();

    CKv4882MsgExchBase* owner_ = nullptr;
    CComPtr<IUnknown> settings_;
    CComPtr<IWendrilObject> monitor_;
    std::atomic<bool> initiated_{false};
    std::atomic<bool> sending_{false};
    std::atomic<bool> remote_{false};
    std::atomic<bool> lockout_{false};
    std::atomic<bool> line_feed_at_end_{false};
    CKvMessageQueue input_;
    OutputBytes output_;
    std::size_t block_start_ = 0;  // guarded by the output lock
    std::atomic<bool> has_output_{false};  // !output_.empty(), as the output lock's last holder left it
    CRITICAL_SECTION output_lock_;
    CRITICAL_SECTION state_lock_;
};

}  // namespace quor::remote
