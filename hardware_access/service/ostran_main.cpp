// Ostran, the hardware access service: a Windows service and a local COM
// server in one program (service_host.h tells its command line).
//
// QUOR_OSTRAN_MUTEX_WAIT (milliseconds) shortens the bound of every wait for
// "OstranMutex", for tests that hold it from another process.
#include <cstdlib>
#include <string>

#include "hardware_access/service/keldrin.h"
#include "hardware_access/service/service_host.h"
#include "platform/com/marshal.h"

int main(int argc, char** argv) {
    if (const char* wait = std::getenv("QUOR_OSTRAN_MUTEX_WAIT")) {
        char* end = nullptr;
        const unsigned long milliseconds = std::strtoul(wait, &end, 10);
        if (end != wait && *end == '\0' && milliseconds <= CKeldrin::kDefaultMutexWait)
            CKeldrin::SetMutexWait(static_cast<DWORD>(milliseconds));
    }
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    // The stand-ins loaded into the service show their controls to the
    // installation's other processes through the running object table.
    quor::com::share_running_object_table();
    CServiceHost host;
    return host.WinMain(command_line);
}
