#pragma once
// The controller's side of the simulated GPIB bus of the NI-Device stand-in.
//
// A test is the bus controller: it writes program messages to the device
// (the executive's channel, through ni_device.h), reads its responses,
// sends device clear and group execute trigger, serial-polls it and
// switches it between remote and local. The stand-in raises the library's
// events for these on its own threads, as the library does: input and
// output events (and triggers, which are ordered with the written bytes) on
// one, device clear, serial poll, remote/local and hardware events on the
// other, so that a serial poll is answered while an input handler waits.
//
// The test reaches the controller through the library it loaded:
//
//     HMODULE library = LoadLibraryA("NiDMngr.dll");
//     auto* bus = reinterpret_cast<nidevice::ControllerFunction*>(
//         GetProcAddress(library, nidevice::kControllerFunction))();
//
// Every wait is bounded by the caller's time-out.
#include <array>
#include <string>
#include <vector>

#include "outside/ni_device/ni_device.h"

namespace nidevice {

struct ReadResult {
    std::string bytes;
    bool end = false;  // the last byte came with END
};

struct IGpibController {
    // Whether a device exists on the bus (between create and delete).
    virtual bool DeviceExists() = 0;
    virtual bool DeviceEnabled() = 0;
    // Sends `bytes` to the device as listener; `end` sends the last byte
    // (or, for no bytes, the end alone) with END. False without a device.
    virtual bool Write(const std::string& bytes, bool end) = 0;
    // Addresses the device to talk and reads until END, `max` bytes, or
    // `timeout_ms` without a response chunk to read.
    virtual ReadResult Read(std::size_t max, DWORD timeout_ms) = 0;
    virtual void DeviceClear() = 0;
    virtual void Trigger() = 0;
    // The serial-poll response: the device's status byte, bit 6 (RQS) as
    // the device's service request stands; the request is withdrawn by the
    // poll. False when the device does not answer within `timeout_ms`.
    virtual bool SerialPoll(BYTE* status_byte, DWORD timeout_ms) = 0;
    virtual void SetRemote(bool remote) = 0;
    // The board reports itself unavailable (false) or faulty (true).
    virtual void HardwareEvent(bool fault) = 0;
    // Whether the device holds SRQ, and whether it is in remote state.
    virtual bool ServiceRequested() = 0;
    virtual bool Remote() = 0;
    // Waits until every event raised so far has been handled.
    virtual bool WaitIdle(DWORD timeout_ms) = 0;
    // The device's calls so far ("QueryDetected", "AcknowledgeEndOfMessage",
    // "UnterminatedQuery", "RequestService", "CancelServiceRequest",
    // "GoToLocal", "QueueResponse:<length>:<last>"), oldest first, and forgets them.
    virtual std::vector<std::string> TakeCalls() = 0;
    // The creation block of the last create call.
    virtual std::array<BYTE, kGpibBlockSize> LastBlock() = 0;
    // The next create call fails with this library status.
    virtual void FailNextCreate(LONG status) = 0;

protected:
    ~IGpibController() = default;
};

inline constexpr char kControllerFunction[] = "NiDeviceController";
using ControllerFunction = IGpibController*();

}  // namespace nidevice
