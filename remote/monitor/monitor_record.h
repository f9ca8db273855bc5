#pragma once
// A record of the monitor, and the bounds of what is queued for viewers.
#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/com/ccombstr.h"
#include "remote/monitor/wendril_interfaces.h"

namespace quor::remote {

inline constexpr std::size_t kMaxQueuedRecords = 4096;
inline constexpr std::size_t kMaxQueuedBytes = std::size_t{1} << 20;
inline constexpr std::chrono::milliseconds kHoldRecords{20};

// One record: the event it fires and its payload.
struct MonitorRecord {
    MonitoringEvent event = kEventNewLine;
    SHORT state = 0;           // RemoteState, LockoutState
    std::vector<BYTE> bytes{};  // Command, Response; two bytes for StatusBytes, EventStatus
    CComBSTR text{};            // CommandStatus, ConfigDescription

    std::size_t payload_bytes() const { return bytes.size() + text.ByteLength(); }
    // The end of a program message (a new line) or a clear: a viewer's
    // thread is woken at once for it.
    bool ends_a_message() const { return event == kEventNewLine || event == kEventClear; }
};

}  // namespace quor::remote
