#pragma once
// CKvCommNiGpib: the GPIB channel. The PC is a GPIB device (talker and
// listener at the settings' primary address) through the NI-Device library,
// which runs the bus protocol; CNiGpibDevice, made at open and deleted at
// close, owns the library's device, takes its events and sends responses.
//
// How to create (the settings object must answer IKvGpibConfig):
//     auto channel = std::make_unique<quor::remote::CKvCommNiGpib>();
//     channel->InitiateCommunication(settings, monitor, message_exchange);
//
// One program message at a time: the input handler hands a message to the
// program-message queue and holds the library's thread until the parser
// thread ends the message's response (FlushOutput), so the input buffer goes
// back to the library only then. A response leaves in chunks of up to
// 524288 bytes, each after the library reported the one before sent.
//
// With EndSequenceOnWrite LAST_WRITE_EOS_EOI a response ends with a line
// feed sent with END; with LAST_WRITE_EOI its own last byte goes with END.
#include <memory>

#include "remote/exchange/kv4882_comm_exch.h"
#include "remote/exchange/ni_device_wrapper.h"

namespace quor::remote {

class CKvCommNiGpib;

class CNiGpibDevice final : public CNiGpibWrapper {
public:
    static constexpr ULONG kInputBufferSize = 4096;
    static constexpr ULONG kOutputBufferSize = 524288;

    // `timing`: 0 350 ns, 1 500 ns, 2 1100 ns. Failures of the steps are
    // logged and kept as the status; the device then stays without a
    // library device.
    CNiGpibDevice(CKvCommNiGpib* owner, BYTE primary, LONG timing, bool high_speed);
    ~CNiGpibDevice() override;

    // Sends the output queue at the end of a program message (parser thread).
    void FlushOutput();
    // Releases the input handler waiting for the current message's response,
    // and a flush waiting for a chunk to leave.
    void ReleaseInput();
    void ReleaseOutput();
    // Releases both waits for good and deletes the library's device; the
    // handlers have returned when it returns. Never called on the library's threads.
    void Shutdown();
    LONG GetStatus() const { return status_; }
    static const char* GetStatusText(LONG code);

    void InputQueueEventHandler(LONG event, CNiMsgBuffer* buffer) override;
    void OutputQueueEventHandler(LONG event, CNiMsgBuffer* buffer) override;
    BYTE StatusByteRequestedEventHandler() override;
    void DeviceClearEventHandler() override;
    void DeviceTriggerEventHandler() override;
    void RemoteLocalEventHandler(LONG state) override;
    void HardwareEventHandler(LONG state) override;

private:
    struct Event {
        Event();
        ~Event();
        Event(const Event&) = delete;
        Event& operator=(const Event&) = delete;
        HANDLE handle;
    };

    bool Construct(BYTE primary, LONG timing, bool high_speed);
    bool MakeBuffer(std::unique_ptr<CNiMsgBuffer>& buffer, ULONG size, const char* allocation_failed);
    // Keeps `status` and logs its text when it is a failure; true on success.
    bool Check(LONG status);
    void EndOfMessage(CNiMsgBuffer* buffer);
    void QueueError(HRESULT hr);
    void SendChunks();

    CKvCommNiGpib* owner_;
    std::unique_ptr<CNiMsgBuffer> input_;
    std::unique_ptr<CNiMsgBuffer> output_;
    std::atomic<LONG> status_{NIDEVICE_STATUS_DEVICE_NOT_ENABLED};
    std::atomic<bool> trigger_received_{false};
    std::atomic<bool> more_to_send_{false};
    std::atomic<bool> closing_{false};
    Event m_hWaitForValidQuery;
    Event m_hWaitForSendData;
};

class CKvCommNiGpib : public CKv4882CommExch {
public:
    CKvCommNiGpib() = default;
    ~CKvCommNiGpib() override;

    void ReturnToLocal() override;
    void SendResponse(ULONG count, const BYTE* bytes, bool end) override;
    void ClearInput() override;
    void ClearOutput() override;
    void RequestService() override;
    void CancelServiceRequest() override;
    // With the line-feed-at-end flag, the last byte taken is followed by a
    // line feed (counted); a request for exactly the bytes left leaves one,
    // so that the line feed always fits.
    bool ReadOutput(ULONG& count, BYTE* buffer) override;
    HRESULT Open() override;
    void Close() override;

    // The device while open, else null.
    CNiGpibDevice* Device() const { return m_pNiDevice.get(); }

private:
    friend class CNiGpibDevice;
    void LogFailure(LONG status);

    std::unique_ptr<CNiGpibDevice> m_pNiDevice;
};

}  // namespace quor::remote
