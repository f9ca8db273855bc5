#pragma once
// The NI-Device library (NiDMngr.dll), an outside component that turns the
// PC's GPIB board into a GPIB device: what the executive calls of it.
//
// The library exports two functions; everything else goes through the
// interface object that the first one returns. Every call reports through a
// 32-bit status given by address (0 success, negative values the library's
// failures). The executive binds the library at its first use (delay
// loading), so these are declared as function types, not as imports.
//
// Only the operations the executive relies on are declared; the comment of
// each gives its slot in the library's table.
//
// The stand-in in this folder simulates one GPIB bus in process: the test is
// the controller (ni_controller.h), the executive's device the one device.
#include <cstddef>

#include "platform/win/wintypes.h"

namespace nidevice {

// A callback of the library: library event code, byte count, the context
// given when it was installed, and whether a buffer comes back with the
// event. The status-byte callback returns the byte; every other returns 0.
using Callback = LONG (*)(LONG event_code, LONG byte_count, void* context, LONG buffer_returned);

// Event types that a callback is installed for.
enum EventType : LONG {
    kEventInputQueue = 1,
    kEventOutputQueue = 2,
    kEventStatusByteRequest = 4,
    kEventDeviceTrigger = 5,
    kEventDeviceClear = 6,
    kEventRemoteLocal = 7,
    kEventHardware = 8,
};

// The library event codes the stand-in raises (a code is 0 to 19; the
// executive maps each to its handler's event).
enum EventCode : LONG {
    kCodeInputEndMessage = 2,    // a message ended with END
    kCodeInputBufferFull = 3,    // the posted buffer is full, more follows
    kCodeInputUnterminated = 4,  // talk addressed before END of the message
    kCodeInputTrigger = 10,      // group execute trigger inside a message
    kCodeOutputSent = 2,         // the queued response went out
    kCodeOutputRequested = 3,    // talk addressed with no response queued
    kCodeOutputInterrupted = 4,  // a new message came before the response was read
    kCodeOutputCleared = 10,     // device clear dropped the queued response
    kCodeLocal = 8,
    kCodeRemote = 9,
    kCodeHardwareUnavailable = 12,
    kCodeHardwareFault = 13,
};

// Library status values.
inline constexpr LONG kStatusSuccess = 0;
inline constexpr LONG kStatusHardwareNotFound = -1;
inline constexpr LONG kStatusDeviceAlreadyExists = -101;
inline constexpr LONG kStatusDeviceSettingsInvalid = -102;
inline constexpr LONG kStatusInputQueueAlreadyEnabled = -200;
inline constexpr LONG kStatusResponseNotQueued = -202;
inline constexpr LONG kStatusResponseAlreadyQueued = -203;
inline constexpr LONG kStatusMsgBufferInvalid = -402;
inline constexpr LONG kStatusMsgBufferNotAligned = -403;
inline constexpr LONG kStatusMsgBufferSizeInvalid = -404;

// The GPIB creation block: 48 bytes, little-endian, field by field.
inline constexpr std::size_t kGpibBlockSize = 48;
inline constexpr std::size_t kGpibBlockCallerValue = 4;
inline constexpr std::size_t kGpibBlockServerName = 16;  // 16 bytes, zero-padded
inline constexpr std::size_t kGpibBlockServerNameSize = 16;
inline constexpr std::size_t kGpibBlockBusTiming = 32;  // 1, 2 or 3
inline constexpr std::size_t kGpibBlockHighSpeed = 36;
inline constexpr std::size_t kGpibBlockPrimary = 37;
inline constexpr std::size_t kGpibBlockSecondary = 38;  // 0xFF: none
inline constexpr char kGpibServerName[] = "NiDSGpib";
inline constexpr BYTE kNoSecondaryAddress = 0xFF;
inline constexpr BYTE kMaxAddress = 30;

// The interface object.
struct INiDevice {
    virtual void Enable(LONG* status) = 0;                                                        // slot 2
    virtual void InstallCallback(LONG type, Callback callback, void* context, LONG* status) = 0;  // slot 3
    virtual void PostInputBuffer(BYTE* data, ULONG capacity, LONG reserved, LONG* status) = 0;    // slot 8
    virtual void QueueResponse(const BYTE* data, ULONG length, BOOL last, LONG* status) = 0;      // slot 10
    virtual void QueryDetected(LONG* status) = 0;                                                 // slot 12
    virtual void AcknowledgeEndOfMessage(LONG* status) = 0;                                       // slot 13
    virtual void UnterminatedQuery(LONG* status) = 0;                                             // slot 16
    virtual void RequestService(LONG* status) = 0;                                                // slot 18
    virtual void CancelServiceRequest(LONG* status) = 0;                                          // slot 19
    virtual void GoToLocal(LONG* status) = 0;                                                     // slot 20

protected:
    ~INiDevice() = default;
};

// The two exports, by name.
inline constexpr char kLibraryName[] = "NiDMngr.dll";
inline constexpr char kCreateFunction[] = "CreateNiDeviceInterfaceObj";
inline constexpr char kDeleteFunction[] = "DeleteNiDeviceInterfaceObj";
using CreateFunction = INiDevice*(const BYTE* block, LONG* status);
using DeleteFunction = void(INiDevice* device, LONG* status);

}  // namespace nidevice
