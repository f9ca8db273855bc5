#pragma once
// The executive's thin wrapper around the NI-Device library
// (outside/ni_device/ni_device.h): message buffers, the device object with
// the library's events turned into seven virtual handlers, and the mapping of
// the library's status values to the wrapper's status codes.
//
// The library is loaded at its first use (NiDMngr.dll in the module folder);
// when it or one of its two exports is missing, CNiDeviceWrapper::Create
// throws quor::win::DelayLoadFailure. Everything else reports through a
// status code and never throws.
//
// The handlers run on the library's threads; the wrapper adds no lock. A
// posted input buffer and a queued response are each lent to the library
// once at a time and come back with an event.
#include <atomic>

#include "outside/ni_device/ni_device.h"
#include "platform/win/wintypes.h"

namespace quor::remote {

// Wrapper status codes (the texts of CNiGpibDevice::GetStatusText).
enum ENiDeviceStatus : LONG {
    NIDEVICE_STATUS_SUCCESS = 0,
    NIDEVICE_STATUS_DEVICE_ALREADY_ENABLED = 2,
    NIDEVICE_STATUS_DEVICE_ALREADY_EXISTS = 3,
    NIDEVICE_STATUS_DEVICE_NOT_ENABLED = 5,
    NIDEVICE_STATUS_DEVICE_SETTINGS_INVALID = 6,
    NIDEVICE_STATUS_DRIVER_FAULT = 7,
    NIDEVICE_STATUS_HARDWARE_NOT_FOUND = 13,
    NIDEVICE_STATUS_INPUT_QUEUE_ALREADY_ENABLED = 14,
    NIDEVICE_STATUS_INSUFFICIENT_MEMORY = 15,
    NIDEVICE_STATUS_MSG_BUFFER_INVALID = 16,
    NIDEVICE_STATUS_RESPONSE_MSG_ALREADY_QUEUED = 24,
};

// Handler events of the input and the output queue.
enum ENiInputEvent : LONG { END_MSG_RECEIVED = 0, BUFFER_FULL = 1, MSG_UNTERMINATED = 2, TRIGGER_RECEIVED = 3 };
enum ENiOutputEvent : LONG { OUTPUT_LAST = 0, MSG_REQUESTED = 1, MSG_INTERRUPTED = 2, CLEAR_RECEIVED = 3 };

// One message buffer, its data on a 4-byte boundary as the library wants.
class CNiMsgBuffer {
public:
    enum EStatus : LONG { kSuccess = 0, kInvalidSize = 1, kAllocationFailed = 2, kNotAligned = 3 };

    // `size` must be a multiple of 4 and not 0. With `memory` the buffer
    // uses it (it must be on a 4-byte boundary), else it allocates.
    explicit CNiMsgBuffer(ULONG size, BYTE* memory = nullptr);
    ~CNiMsgBuffer();
    CNiMsgBuffer(const CNiMsgBuffer&) = delete;
    CNiMsgBuffer& operator=(const CNiMsgBuffer&) = delete;

    bool IsValid() const { return valid_; }
    LONG GetStatus() const { return status_; }
    BYTE* GetData() const { return data_; }
    ULONG GetCapacity() const { return capacity_; }
    ULONG GetLength() const { return length_; }
    // Never more than the capacity: a count from the library is cut to it.
    void SetLength(ULONG length) { length_ = length < capacity_ ? length : capacity_; }

private:
    bool valid_ = false;
    LONG status_ = kAllocationFailed;
    BYTE* data_ = nullptr;
    ULONG capacity_ = 0;
    ULONG length_ = 0;
    void* allocation_ = nullptr;
};

class CNiDeviceWrapper {
public:
    virtual ~CNiDeviceWrapper();
    CNiDeviceWrapper(const CNiDeviceWrapper&) = delete;
    CNiDeviceWrapper& operator=(const CNiDeviceWrapper&) = delete;

    // The handlers, in slot order. A buffer comes back when the library
    // returns one with the event (else null).
    virtual void InputQueueEventHandler(LONG event, CNiMsgBuffer* buffer) = 0;
    virtual void OutputQueueEventHandler(LONG event, CNiMsgBuffer* buffer) = 0;
    virtual BYTE StatusByteRequestedEventHandler() { return 0; }
    virtual void DeviceClearEventHandler() = 0;
    virtual void DeviceTriggerEventHandler() {}
    virtual void RemoteLocalEventHandler(LONG /*state: 0 local*/) {}
    virtual void HardwareEventHandler(LONG /*state: 0 unavailable, 1 fault*/) {}

    // Creates the library's device from a creation block, enables it when
    // asked and installs the input, output and device-clear callbacks.
    LONG Create(const BYTE* block, bool enable);
    LONG Delete();
    LONG PostInputBuffer(CNiMsgBuffer* buffer);
    LONG QueueResponse(CNiMsgBuffer* buffer, bool last);
    LONG QueryDetected();
    LONG AcknowledgeEndOfMessage();
    // On success the library has let go of the queued response.
    LONG UnterminatedQuery();
    LONG RequestService();
    LONG CancelServiceRequest();
    LONG GoToLocal();
    LONG EnableStatusByteRequestEvent();
    LONG EnableDeviceTriggerEvent();
    LONG EnableRemoteLocalEvent();
    LONG EnableHardwareEvent();

    bool DeviceExists() const { return device_ != nullptr; }
    bool IsEnabled() const { return enabled_; }

    static LONG TranslateStatus(LONG library_status);
    // A library event code (0 to 19) as the handlers' event; -1 for none.
    static LONG HandlerEvent(LONG event_code);

protected:
    CNiDeviceWrapper() = default;

private:
    using Operation = void (nidevice::INiDevice::*)(LONG*);
    LONG Call(Operation operation);
    LONG Install(LONG type, nidevice::Callback callback);

    static LONG InputCallback(LONG code, LONG count, void* context, LONG returned);
    static LONG OutputCallback(LONG code, LONG count, void* context, LONG returned);
    static LONG DeviceClearCallback(LONG code, LONG count, void* context, LONG returned);
    static LONG StatusByteCallback(LONG code, LONG count, void* context, LONG returned);
    static LONG DeviceTriggerCallback(LONG code, LONG count, void* context, LONG returned);
    static LONG RemoteLocalCallback(LONG code, LONG count, void* context, LONG returned);
    static LONG HardwareCallback(LONG code, LONG count, void* context, LONG returned);
    // Takes a lent buffer back for an event that returns one.
    static CNiMsgBuffer* TakeBack(std::atomic<CNiMsgBuffer*>& lent, LONG count, LONG returned);

    std::atomic<nidevice::INiDevice*> device_{nullptr};
    std::atomic<bool> enabled_{false};
    std::atomic<CNiMsgBuffer*> posted_input_{nullptr};
    std::atomic<CNiMsgBuffer*> queued_output_{nullptr};
};

// The GPIB form: builds the creation block from the bus settings.
class CNiGpibWrapper : public virtual CNiDeviceWrapper {
public:
    using CNiDeviceWrapper::Create;
    // `timing`: 0 350 ns, 1 500 ns, 2 1100 ns; `secondary` 0xFF for none.
    // Status 6 for an address above 30 or an unknown timing.
    LONG Create(BYTE primary, BYTE secondary, LONG timing, bool high_speed, LONG block_value, bool enable);

protected:
    CNiGpibWrapper() = default;
};

}  // namespace quor::remote
