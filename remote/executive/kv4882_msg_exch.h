#pragma once
// CKv4882MsgExch: the IEEE 488.2 message-exchange control of the executive.
//
// It keeps the status registers (status byte, service request enable,
// standard event status and its enable) and the SCPI error queue,
// recomputes the status byte after every change, raises and withdraws the
// service request through the channel, and is the owner that the channel
// reports to. Remote and lockout changes go on to the platform
// (IBasicPlatform2::SetRemoteMode) and to the traffic monitor.
//
// The channels and the parser reach it through CKv4882MsgExchBase
// (remote/exchange), since they sit below the executive.
//
// One lock, re-entrant for its thread, guards the registers, the flags and
// the error queue; it is held across the calls into the monitor, the
// platform and the broker, and it may be held while a channel lock is
// taken, never the reverse. Every operation takes it except SerialPoll and
// the three plain register reads. A failing monitor or platform call leaves
// the operation as _com_error (a failed check as QuorError::ECOMError), the
// lock released.
#include <array>
#include <atomic>
#include <memory>

#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"
#include "platform/win/sync.h"
#include "remote/exchange/kv4882_comm_exch.h"
#include "remote/exchange/kv4882_msg_exch_base.h"
#include "remote/executive/kv_scpi_error_entry.h"
#include "remote/monitor/wendril_interfaces.h"

struct IEventManager;

namespace quor::remote {

class CKvResProvider;
class CKvErrMsgBroker;
class CKvMain;
class CKvParser;
class CKvPlatformEventSink;

// Status byte bits.
inline constexpr BYTE STB_ERROR_QUEUE = 0x04;
inline constexpr BYTE STB_MAV = 0x10;
inline constexpr BYTE STB_ESB = 0x20;
inline constexpr BYTE STB_MSS = 0x40;
// Standard event status bits.
inline constexpr BYTE ESR_OPERATION_COMPLETE = 0x01;
inline constexpr BYTE ESR_QUERY_ERROR = 0x04;
inline constexpr BYTE ESR_DEVICE_ERROR = 0x08;
inline constexpr BYTE ESR_EXECUTION_ERROR = 0x10;
inline constexpr BYTE ESR_COMMAND_ERROR = 0x20;
inline constexpr BYTE ESR_USER_REQUEST = 0x40;
inline constexpr BYTE ESR_POWER_ON = 0x80;

// The most entries the error queue holds; past it the newest is the
// queue-full error.
inline constexpr std::size_t kErrorQueueCapacity = 51;

// The ProgID that errors without a source are put down to.
inline constexpr char16_t kExecutiveProgId[] = u"QUOR.Morvane.KvMain.1";

// The standard event status bit of a SCPI error number's class, or 0.
BYTE EventStatusBitOfError(SHORT code);

class CKv4882MsgExch : public CKv4882MsgExchBase {
public:
    // Takes the error-message broker's instance (its failure, when the error
    // definitions cannot be had, is raised); registers at power on.
    explicit CKv4882MsgExch(CKvResProvider* provider);
    ~CKv4882MsgExch() override;

    // What the channel reports.
    void RemoteStateChanged(bool remote) override;
    void LockoutStateChanged(bool lockout) override;
    void DeviceClear() override;
    // The device clear of a controller that gives up: the program message in
    // progress is abandoned between two of its units. It waits at most
    // `bound_ms` for the unit being executed, without the lock (the unit
    // takes it), then clears as DeviceClear does while the parser stays
    // between units, so that nothing of the abandoned message reaches the
    // output after the clear. False when the unit went on past the bound:
    // the clear is made all the same.
    bool ClearBetweenUnits(DWORD bound_ms);
    void DeviceTrigger() override;
    bool CheckInterruptedQuery() override;
    BYTE SerialPoll() override;

    // The error queue.
    void InsertError(const _com_error& error) override;
    // InsertError, but a failure on the way (error information that cannot
    // take the executive's source, a failing monitor...) does not keep the
    // error out of the queue; never raises.
    void QueueError(const _com_error& error) noexcept;
    // QueueError(BuildComError(hr)) for the executive's own failure `hr`
    // (a refusal of the parser), without the error object: the same entry,
    // whose text is made only when it is read.
    void QueueError(HRESULT hr) noexcept;
    void GetNextError(char** text, SHORT* code) override;
    // Deletes every entry; does not recompute. The caller holds the lock.
    void ClearErrorQueue();

    // The registers.
    void ClearStatus() override;
    void OperationComplete() override;
    BYTE ReadEventStatus() override;
    BYTE GetEventStatusEnable() override { return m_byEse; }
    void SetEventStatusEnable(BYTE value) override;
    BYTE GetServiceRequestEnable() override { return m_bySre; }
    void SetServiceRequestEnable(BYTE value) override;
    BYTE GetStatusByte() override { return m_byStb; }
    void SetMessageAvailable(bool available) override;
    // Recomputes the status byte, raises or withdraws the service request
    // and tells the monitor. The caller holds the lock.
    void UpdateStatusByte();

    // The platform's local key: under local lockout it sets the user-request
    // bit, else the channel returns to local.
    HRESULT ReturnToLocal();
    // Passes the remote/lockout combination on to the platform.
    void SignalRemoteMode(bool remote, bool lockout);

    // The start of message control: creates the channel of the settings'
    // communication type, opens it, starts the parser (when the channel
    // opened) and subscribes to the platform's events. An error-library
    // failure is logged and its HRESULT returned; what was made stays for
    // Uninitialize.
    HRESULT Initialize(CKvMain* main);
    // Ends the subscription, stops the parser, then the channel, and deletes
    // both. Runs without the lock.
    void Uninitialize();
    // Settings take effect at the next start; S_OK.
    HRESULT UpdateConfig();

    // Where the start of message control hands over the channel it created
    // (and initiated with this object as owner): takes the settings object
    // and the monitor from the resource provider and keeps the channel.
    // DetachChannel gives it back for its stop.
    void AttachChannel(std::unique_ptr<CKv4882CommExch> channel);
    std::unique_ptr<CKv4882CommExch> DetachChannel();
    CKv4882CommExch* GetComm() const { return m_pComm.get(); }

    // The message-exchange lock, for the start and stop of message control.
    CRITICAL_SECTION& Lock() { return m_csLock; }

private:
    // The broker's number and text for the failure, in place of what the
    // entry held; when the broker fails, the entry is left unfilled.
    void FillEntry(HRESULT hr, IErrorInfo* info, CKvScpiErrorEntry& entry);
    void FillOwnEntry(HRESULT hr, CKvScpiErrorEntry& entry);
    // What an entry is queued with when nothing could fill it: the
    // device-specific number and no text.
    static void Unfilled(CKvScpiErrorEntry& entry);
    // InsertError under the lock; `tolerant`: as QueueError. With a full
    // queue the incoming error becomes the queue-full error.
    void Insert(const _com_error& error, bool tolerant);
    // The same for the executive's own failure `hr`, never raising.
    void InsertOwn(HRESULT hr);
    // Copies the spare entry to the monitor, queues it and recomputes; only
    // the monitor's copy can fail, which `tolerant` drops.
    void Deliver(bool full, bool tolerant);
    bool IsFull() const { return queued_ >= kErrorQueueCapacity; }
    // The queue's entry `index` from the oldest on.
    CKvScpiErrorEntry& Queued(std::size_t index) { return errors_[(oldest_ + index) % errors_.size()]; }
    // The entry after the newest: where an incoming error is made, over
    // what the entry held, before it is queued.
    CKvScpiErrorEntry& Spare();
    // Appends the spare entry (in place of the newest when `full`), sets its
    // event status bit and discards the pending response; no recomputation.
    void Enqueue(bool full);
    void CopyErrorToMonitor(const CKvScpiErrorEntry& entry);
    bool IsClientPresent();
    void CheckMonitor();

    CComPtr<IUnknown> m_pConfig;
    CComPtr<IWendrilObject> m_pMonitor;
    std::unique_ptr<CKv4882CommExch> m_pComm;
    std::unique_ptr<CKvPlatformEventSink> m_pOrbeltSink;
    CComPtr<IUnknown> m_ptrSubscription;
    CComPtr<IEventManager> m_ptrEventMan;
    std::unique_ptr<CKvParser> m_pParser;
    // The three registers read without the lock are atomic.
    BYTE m_byEsr = ESR_POWER_ON;
    std::atomic<BYTE> m_byEse{0};
    std::atomic<BYTE> m_byStb{0};
    BYTE last_summary_ = 0;
    std::atomic<BYTE> m_bySre{0};
    CKvResProvider* m_pResProv;
    CKvErrMsgBroker* broker_ = nullptr;
    // The source that errors without one are put down to.
    CComBSTR own_source_{kExecutiveProgId};
    std::size_t oldest_ = 0;
    std::size_t queued_ = 0;
    bool message_available_ = false;
    std::atomic<bool> request_pending_{false};  // cleared by SerialPoll without the lock
    CRITICAL_SECTION m_csLock;
    // The error queue: a ring of entries, reused so that queueing allocates
    // nothing; one more than the queue holds, so that an error is made in
    // the spare one and the queue changes only once it is delivered. Last,
    // so that what every message reads and writes above lies together,
    // not on both sides of its many kilobytes.
    std::array<CKvScpiErrorEntry, kErrorQueueCapacity + 1> errors_;
};

}  // namespace quor::remote
