// quor-service-control stop|query <name>: the service manager's controls
// from the command line, for the machine root (QUOR_ROOT). "stop" sends the
// stop control and waits, within a bound, until the service reports
// stopped, or until another process of it runs (an activation started it
// again), which it says; "query" prints its current state. Exits 0 on
// success, 1 when the manager refused or the bound passed, 2 for a bad argument.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/win/program_help.h"
#include "platform/win/service.h"
#include "platform/win/system_info.h"

namespace {

constexpr DWORD kStopBound = 30000;  // milliseconds
constexpr DWORD kPause = 50;

const char* state_name(DWORD state) {
    static const char* const names[] = {"unknown",      "stopped",          "start pending", "stop pending",
                                        "running",      "continue pending", "pause pending", "paused"};
    return state < std::size(names) ? names[state] : names[0];
}

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-service-control stop|query NAME",
    "The service manager's controls for the machine root (QUOR_ROOT).\n"
    "  stop NAME    sends the stop control and waits until the service has stopped\n"
    "  query NAME   prints the service's current state\n"
    "Exits 0 on success, 1 when the manager refused or the wait ran out.\n"
    "\n"
    "Example: quor-service-control query Ostran"};

// What the manager's errors mean to the one who runs this, and what to do.
struct Cause {
    DWORD error;
    const char* text;
};
constexpr Cause kCauses[] = {
    {ERROR_SERVICE_DOES_NOT_EXIST,
     "the service is not installed in this machine root (its program installs it with -Service; "
     "./run.sh --hardware installs Ostran)"},
    {ERROR_ACCESS_DENIED, "this user may not control the service"},
    {ERROR_SERVICE_REQUEST_TIMEOUT, "the service did not answer in time"},
};

// The service's state and process; false when it cannot be asked.
bool query(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
    DWORD needed = 0;
    return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                                &needed) != FALSE;
}

int fail(const char* what, const char* name) {
    const DWORD error = GetLastError();
    const char* cause = nullptr;
    for (const Cause& c : kCauses)
        if (c.error == error) cause = c.text;
    if (cause)
        std::fprintf(stderr, "%s %s: %s (error %lu)\n", what, name, cause, static_cast<unsigned long>(error));
    else
        std::fprintf(stderr, "%s %s: error %lu\n", what, name, static_cast<unsigned long>(error));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    const bool stop = argc == 3 && std::strcmp(argv[1], "stop") == 0;
    if (argc != 3 || (!stop && std::strcmp(argv[1], "query") != 0)) return quor::win::usage_error(kHelp);
    const char* name = argv[2];
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return fail("Cannot open the service manager for", name);
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_STOP | SERVICE_QUERY_STATUS);
    CloseServiceHandle(manager);
    if (!service) return fail("Cannot open the service", name);
    SERVICE_STATUS_PROCESS status{};
    SERVICE_STATUS control{};
    int result = 0;
    bool restarted = false;
    if (stop) {
        const bool asked = query(service, status);
        const DWORD stopped = status.dwProcessId;
        if (asked && status.dwCurrentState != SERVICE_STOPPED && !ControlService(service, SERVICE_CONTROL_STOP, &control))
            result = fail("Cannot stop", name);
        for (DWORD waited = 0; result == 0; waited += kPause) {
            if (query(service, status) && status.dwCurrentState == SERVICE_STOPPED) break;
            // Its stop is over once another process of it runs.
            if (status.dwProcessId != 0 && status.dwProcessId != stopped) {
                std::printf("%s stopped, and an activation started it again (process %lu)\n", name,
                            static_cast<unsigned long>(status.dwProcessId));
                restarted = true;
                break;
            }
            if (waited >= kStopBound) {
                SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
                result = fail("Timed out stopping", name);
            }
            Sleep(kPause);
        }
    }
    // What the stop reached, not what an activation may have made of it since.
    if (result == 0 && !restarted && (stop || query(service, status)))
        std::printf("%s: %s\n", name, state_name(status.dwCurrentState));
    CloseServiceHandle(service);
    return result;
}
