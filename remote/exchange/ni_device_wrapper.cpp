/*
 * Puts a C++ class with virtual handlers over a library whose device calls return their result
 * through a status pointer. Outgoing calls read the device pointer, start from an unset status and
 * hand back a translated code; events come in through static callbacks that recover the wrapper
 * from the context pointer and call its handlers. Two atomic slots, one for input and one for
 * output, record which buffer the library holds, and both directions share them. A device has to
 * be created before anything else succeeds, and the GPIB form only builds the block which that
 * creation takes.
 */
#include "remote/exchange/ni_device_wrapper.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/win/library.h"

namespace quor::remote {
namespace {

// What every library call's status holds before the call: a status the
// library left unset translates as a driver fault.
constexpr LONG kUnsetStatus = -1000;

struct StatusMapping {
    LONG library;
    LONG code;
};
// Searched from the front by TranslateStatus. A library status that has no row here, kUnsetStatus
// included, comes out as a driver fault.
constexpr StatusMapping kStatusMap[] = {
    {0, 0},     {-300, 1},  {-101, 3},  {-301, 4},  {-102, 6},  {-302, 8},  {-500, 9},  {-507, 10},
    {-4, 11},   {-2, 12},   {-1, 13},   {-200, 14}, {-800, 15}, {-402, 16}, {-403, 17}, {-404, 18},
    {-306, 19}, {-303, 20}, {-406, 21}, {-304, 22}, {-305, 23}, {-203, 24}, {-202, 25}, {-506, 26},
};

// Library event code 0 to 19 as the handlers' event.
constexpr LONG kHandlerEvents[] = {-1, -1, 0, 1, 2, 2, 2, 1, 0, 1, 3, 2, 0, 1, -1, -1, 0, 2, 3, 0};

quor::win::DelayLoadedLibrary& Library() {
    static quor::win::DelayLoadedLibrary library(nidevice::kLibraryName);
    return library;
}

// Writes the low byte first, one byte at a time, so the target needs no alignment: 0x0102 is
// stored as 02 01 00 00.
void PutLong(BYTE* at, ULONG value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// The context must be exactly the CNiDeviceWrapper pointer that Install registered. CNiGpibWrapper
// inherits this base virtually, so the address of a derived object may differ and would not
// survive the cast from void*.
CNiDeviceWrapper* Self(void* context) { return static_cast<CNiDeviceWrapper*>(context); }

}  // namespace

// ---- CNiMsgBuffer ------------------------------------------------------------------

CNiMsgBuffer::CNiMsgBuffer(ULONG size, BYTE* memory) {
    // A refused size leaves the data pointer null and the capacity 0, so PostInputBuffer and
    // QueueResponse turn such a buffer away.
    if (size == 0 || size % 4 != 0) {
        status_ = kInvalidSize;
        return;
    }
    if (memory) {
        if (reinterpret_cast<std::uintptr_t>(memory) % 4 != 0) {
            status_ = kNotAligned;
            return;
        }
        // The caller keeps ownership of this memory: allocation_ stays null, and the destructor's
        // free then does nothing.
        data_ = memory;
    } else {
        allocation_ = std::malloc(size);
        if (allocation_ && reinterpret_cast<std::uintptr_t>(allocation_) % 4 != 0) {
            // Room for the first boundary above the start.
            std::free(allocation_);
            allocation_ = std::malloc(std::size_t{size} + 4);
            if (allocation_) {
                const auto start = reinterpret_cast<std::uintptr_t>(allocation_);
                // Moves up by 1 to 4 bytes, which the 4 extra bytes cover. A start of 1002 gives
                // 1000 + 4 - 1002 = 2, so the data begins at 1004.
                data_ = static_cast<BYTE*>(allocation_) + (start / 4 * 4 + 4 - start);
            }
        } else {
            data_ = static_cast<BYTE*>(allocation_);
        }
        // The status still has its initial value, kAllocationFailed, and the buffer stays invalid.
        if (!data_) return;
    }
    status_ = kSuccess;
    capacity_ = size;
    valid_ = true;
}

// Frees the start of the allocation and not data_, which may have been moved up or belong to the
// caller.
CNiMsgBuffer::~CNiMsgBuffer() { std::free(allocation_); }

// ---- CNiDeviceWrapper ----------------------------------------------------------------

CNiDeviceWrapper::~CNiDeviceWrapper() {
    if (DeviceExists()) Delete();
}

LONG CNiDeviceWrapper::TranslateStatus(LONG library_status) {
    for (const auto& mapping : kStatusMap)
        if (mapping.library == library_status) return mapping.code;
    return NIDEVICE_STATUS_DRIVER_FAULT;
}

LONG CNiDeviceWrapper::HandlerEvent(LONG event_code) {
    // The same number means different things to different handlers: library code 10 gives 3, which
    // is TRIGGER_RECEIVED for the input queue but CLEAR_RECEIVED for the output queue.
    if (event_code < 0 || event_code >= static_cast<LONG>(std::size(kHandlerEvents))) return -1;
    return kHandlerEvents[event_code];
}

LONG CNiDeviceWrapper::Create(const BYTE* block, bool enable) {
    if (DeviceExists()) return NIDEVICE_STATUS_DEVICE_ALREADY_ENABLED;
    auto* create = Library().function<nidevice::CreateFunction>(nidevice::kCreateFunction);
    LONG status = kUnsetStatus;
    nidevice::INiDevice* device = create(block, &status);
    // A success status with a null device is swapped for the unset status, so the caller gets a
    // driver fault instead of a success without a device.
    if (status != nidevice::kStatusSuccess || !device) return TranslateStatus(status == 0 ? kUnsetStatus : status);
    // Has to be stored before the steps below, since Call and Install both read device_ and fail
    // while it is null.
    device_ = device;
    LONG result = NIDEVICE_STATUS_SUCCESS;
    if (enable) {
        result = Call(&nidevice::INiDevice::Enable);
        if (result == NIDEVICE_STATUS_SUCCESS) enabled_ = true;
    }
    if (result == NIDEVICE_STATUS_SUCCESS) result = Install(nidevice::kEventInputQueue, &InputCallback);
    if (result == NIDEVICE_STATUS_SUCCESS) result = Install(nidevice::kEventOutputQueue, &OutputCallback);
    if (result == NIDEVICE_STATUS_SUCCESS) result = Install(nidevice::kEventDeviceClear, &DeviceClearCallback);
    // The result of this Delete is dropped, so the caller sees the code of the step that failed
    // first.
    if (result != NIDEVICE_STATUS_SUCCESS) Delete();
    return result;
}

LONG CNiDeviceWrapper::Delete() {
    nidevice::INiDevice* device = device_;
    if (!device) return NIDEVICE_STATUS_DEVICE_NOT_ENABLED;
    auto* destroy = Library().function<nidevice::DeleteFunction>(nidevice::kDeleteFunction);
    LONG status = kUnsetStatus;
    destroy(device, &status);
    const LONG result = TranslateStatus(status);
    // Only a successful delete forgets the device. After a failure the pointer stays, so Delete
    // can be tried again and Create keeps answering that a device exists. Buffers still lent are
    // dropped from their slots without a handler call; the wrapper never frees them.
    if (result == NIDEVICE_STATUS_SUCCESS) {
        device_ = nullptr;
        enabled_ = false;
        posted_input_ = nullptr;
        queued_output_ = nullptr;
    }
    return result;
}

LONG CNiDeviceWrapper::PostInputBuffer(CNiMsgBuffer* buffer) {
    nidevice::INiDevice* device = device_;
    if (!device) return NIDEVICE_STATUS_DEVICE_NOT_ENABLED;
    if (!buffer || !buffer->GetData() || buffer->GetCapacity() == 0) return NIDEVICE_STATUS_MSG_BUFFER_INVALID;
    CNiMsgBuffer* none = nullptr;
    // Claims the slot before the library sees the buffer: of two concurrent posts only one gets
    // through, and an event that arrives before the call below returns already finds the buffer. A
    // refused post leaves the length of the lent buffer untouched.
    if (!posted_input_.compare_exchange_strong(none, buffer)) return NIDEVICE_STATUS_INPUT_QUEUE_ALREADY_ENABLED;
    buffer->SetLength(0);
    LONG status = kUnsetStatus;
    device->PostInputBuffer(buffer->GetData(), buffer->GetCapacity(), 0, &status);
    const LONG result = TranslateStatus(status);
    // The library did not take the buffer, so the slot is opened for the next post.
    if (result != NIDEVICE_STATUS_SUCCESS) posted_input_ = nullptr;
    return result;
}

LONG CNiDeviceWrapper::QueueResponse(CNiMsgBuffer* buffer, bool last) {
    nidevice::INiDevice* device = device_;
    if (!device) return NIDEVICE_STATUS_DEVICE_NOT_ENABLED;
    // The length is what gets sent, so the caller must have called SetLength after filling the
    // buffer; a fresh one has length 0 and is refused.
    if (!buffer || !buffer->GetData() || buffer->GetLength() == 0 || buffer->GetLength() > buffer->GetCapacity())
        return NIDEVICE_STATUS_MSG_BUFFER_INVALID;
    CNiMsgBuffer* none = nullptr;
    // Claimed ahead of the library call for the same reason as the input slot.
    if (!queued_output_.compare_exchange_strong(none, buffer)) return NIDEVICE_STATUS_RESPONSE_MSG_ALREADY_QUEUED;
    LONG status = kUnsetStatus;
    device->QueueResponse(buffer->GetData(), buffer->GetLength(), last ? TRUE : FALSE, &status);
    const LONG result = TranslateStatus(status);
    if (result != NIDEVICE_STATUS_SUCCESS) queued_output_ = nullptr;
    return result;
}

LONG CNiDeviceWrapper::QueryDetected() { return Call(&nidevice::INiDevice::QueryDetected); }
LONG CNiDeviceWrapper::AcknowledgeEndOfMessage() { return Call(&nidevice::INiDevice::AcknowledgeEndOfMessage); }
LONG CNiDeviceWrapper::UnterminatedQuery() {
    const LONG result = Call(&nidevice::INiDevice::UnterminatedQuery);
    // Frees the slot without handing the buffer to a handler, so the next QueueResponse is not
    // refused as already queued.
    if (result == NIDEVICE_STATUS_SUCCESS) queued_output_ = nullptr;
    return result;
}
LONG CNiDeviceWrapper::RequestService() { return Call(&nidevice::INiDevice::RequestService); }
LONG CNiDeviceWrapper::CancelServiceRequest() { return Call(&nidevice::INiDevice::CancelServiceRequest); }
LONG CNiDeviceWrapper::GoToLocal() { return Call(&nidevice::INiDevice::GoToLocal); }

// This event and the three below are not installed by Create. Each needs an existing device,
// otherwise Install answers NIDEVICE_STATUS_DEVICE_NOT_ENABLED.
LONG CNiDeviceWrapper::EnableStatusByteRequestEvent() {
    return Install(nidevice::kEventStatusByteRequest, &StatusByteCallback);
}
LONG CNiDeviceWrapper::EnableDeviceTriggerEvent() {
    return Install(nidevice::kEventDeviceTrigger, &DeviceTriggerCallback);
}
LONG CNiDeviceWrapper::EnableRemoteLocalEvent() { return Install(nidevice::kEventRemoteLocal, &RemoteLocalCallback); }
LONG CNiDeviceWrapper::EnableHardwareEvent() { return Install(nidevice::kEventHardware, &HardwareCallback); }

LONG CNiDeviceWrapper::Call(Operation operation) {
    // Reads the atomic once, so the null check and the call use the same pointer.
    nidevice::INiDevice* device = device_;
    if (!device) return NIDEVICE_STATUS_DEVICE_NOT_ENABLED;
    LONG status = kUnsetStatus;
    (device->*operation)(&status);
    return TranslateStatus(status);
}

LONG CNiDeviceWrapper::Install(LONG type, nidevice::Callback callback) {
    nidevice::INiDevice* device = device_;
    if (!device) return NIDEVICE_STATUS_DEVICE_NOT_ENABLED;
    LONG status = kUnsetStatus;
    // Passes this as the context, which Self casts back in the callbacks.
    device->InstallCallback(type, callback, this, &status);
    return TranslateStatus(status);
}

CNiMsgBuffer* CNiDeviceWrapper::TakeBack(std::atomic<CNiMsgBuffer*>& lent, LONG count, LONG returned) {
    // An event that returns no buffer leaves the slot alone; the library still holds what was
    // lent.
    if (!returned) return nullptr;
    // Empties the slot before the handler runs, so the handler may lend the same buffer again at
    // once. A negative count becomes length 0.
    CNiMsgBuffer* buffer = lent.exchange(nullptr);
    if (buffer) buffer->SetLength(count > 0 ? static_cast<ULONG>(count) : 0);
    return buffer;
}

LONG CNiDeviceWrapper::InputCallback(LONG code, LONG count, void* context, LONG returned) {
    CNiDeviceWrapper* self = Self(context);
    const LONG event = HandlerEvent(code);
    CNiMsgBuffer* buffer = TakeBack(self->posted_input_, count, returned);
    // The pending response is let go before the handler runs, so the handler can queue a new one.
    // That buffer is not passed to OutputQueueEventHandler.
    if (event == MSG_UNTERMINATED) self->queued_output_ = nullptr;
    self->InputQueueEventHandler(event, buffer);
    return 0;
}

LONG CNiDeviceWrapper::OutputCallback(LONG code, LONG count, void* context, LONG returned) {
    CNiDeviceWrapper* self = Self(context);
    CNiMsgBuffer* buffer = TakeBack(self->queued_output_, count, returned);
    self->OutputQueueEventHandler(HandlerEvent(code), buffer);
    return 0;
}

LONG CNiDeviceWrapper::DeviceClearCallback(LONG, LONG, void* context, LONG) {
    Self(context)->DeviceClearEventHandler();
    return 0;
}

LONG CNiDeviceWrapper::StatusByteCallback(LONG, LONG, void* context, LONG) {
    // Unlike the other callbacks, which return 0, this one gives the library the handler's byte as
    // its result.
    return Self(context)->StatusByteRequestedEventHandler();
}

LONG CNiDeviceWrapper::DeviceTriggerCallback(LONG, LONG, void* context, LONG) {
    Self(context)->DeviceTriggerEventHandler();
    return 0;
}

LONG CNiDeviceWrapper::RemoteLocalCallback(LONG code, LONG, void* context, LONG) {
    Self(context)->RemoteLocalEventHandler(HandlerEvent(code));
    return 0;
}

LONG CNiDeviceWrapper::HardwareCallback(LONG code, LONG, void* context, LONG) {
    Self(context)->HardwareEventHandler(HandlerEvent(code));
    return 0;
}

// ---- CNiGpibWrapper --------------------------------------------------------------------

LONG CNiGpibWrapper::Create(BYTE primary, BYTE secondary, LONG timing, bool high_speed, LONG block_value, bool enable) {
    // Checked before the library is touched, so bad settings are reported without loading it.
    if (primary > nidevice::kMaxAddress ||
        (secondary != nidevice::kNoSecondaryAddress && secondary > nidevice::kMaxAddress) || timing < 0 || timing > 2)
        return NIDEVICE_STATUS_DEVICE_SETTINGS_INVALID;
    // Starts zeroed, so bytes not written below are 0. The first four bytes then carry the block's
    // own size.
    BYTE block[nidevice::kGpibBlockSize] = {};
    PutLong(block, nidevice::kGpibBlockSize);
    PutLong(block + nidevice::kGpibBlockCallerValue, static_cast<ULONG>(block_value));
    std::memcpy(block + nidevice::kGpibBlockServerName, nidevice::kGpibServerName, sizeof nidevice::kGpibServerName);
    // Stored one higher than the caller's value: 0, 1 and 2 become 1, 2 and 3.
    PutLong(block + nidevice::kGpibBlockBusTiming, static_cast<ULONG>(timing + 1));
    block[nidevice::kGpibBlockHighSpeed] = high_speed ? 1 : 0;
    block[nidevice::kGpibBlockPrimary] = primary;
    block[nidevice::kGpibBlockSecondary] = secondary;
    return CNiDeviceWrapper::Create(block, enable);
}

}  // namespace quor::remote
