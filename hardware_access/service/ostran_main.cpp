// Ostran, the hardware access service: a Windows service and a local COM
// server in one program (service_host.h tells its command line).
//
// QUOR_OSTRAN_MUTEX_WAIT (milliseconds) shortens the bound of every wait for
// "OstranMutex", for tests that hold it from another process.
#include <cstdlib>
#include <string>
#include <string_view>

#include "hardware_access/service/keldrin.h"
#include "hardware_access/service/service_host.h"
#include "platform/com/marshal.h"
#include "platform/win/program_help.h"

namespace {

constexpr quor::win::ProgramHelp kHelp{
    "usage: Ostran [-Service | -RegServer | -UnregServer | -Embedding]",
    "The hardware access service: arbitrates the chassis' modules for its clients.\n"
    "  -Service       registers it as a service of the machine root (QUOR_ROOT)\n"
    "  -RegServer     registers it as a local server\n"
    "  -UnregServer   removes its registration\n"
    "  -Embedding     started by an activation\n"
    "Without an option it runs as a plain local server and prints \"Service started\".\n"
    "\n"
    "Example: Ostran -Service && quor-hardware"};

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    for (int i = 1; i < argc; ++i)
        if (!quor::win::is_known_server_option(argv[i], {"UnregServer", "RegServer", "Service", "Embedding"}))
            return quor::win::usage_error(kHelp);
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
