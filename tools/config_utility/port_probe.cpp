/*
 * Tests a serial port by opening it for a moment, and turns the outcome into a name or an empty
 * string plus one debug line.
 */
#include "tools/config_utility/port_probe.h"

#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "platform/win/serial.h"

namespace quor::config_utility {

std::string ProbePort(const CCommonLog& log, int port) {
    win::register_serial_ports();
    const std::string name = "COM" + std::to_string(port);
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LONG error = 0;
    // The error is read before any other call can replace it. Access denied means the port exists
    // but is held, so its name is still returned.
    if (handle == INVALID_HANDLE_VALUE) error = GetLastError() == ERROR_ACCESS_DENIED ? kPortInUse : kPortOpenFailed;
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (error == kPortInUse) {
        log.DebugMsg(name + " is available but in use.");
        return name;
    }
    if (error != 0) {
        log.DebugMsg(name + " is not available. (" + std::to_string(error) + ")");
        return {};
    }
    log.DebugMsg(name + " is available.");
    return name;
}

}  // namespace quor::config_utility
