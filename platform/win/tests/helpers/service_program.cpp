// The service of the service tests. Started by the manager, it runs as the
// service until its control handler gets SERVICE_CONTROL_STOP, writing its
// process id to <root>/service.pid and two event log lines. Started any
// other way, it exits with 3 when the dispatcher refuses with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT (a program would then run as a
// local server). "--no-stop" leaves SERVICE_ACCEPT_STOP out of its
// accepted controls. "--leave-early" writes its process id to
// <root>/early.pid and ends before the dispatcher, leaving a child that holds
// the manager's start pipe open until <root>/release exists (at most 10 s).
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/win/machine_root.h"
#include "platform/win/service.h"

namespace {

bool g_accept_stop = true;
std::mutex g_lock;
std::condition_variable g_stopped;
bool g_stop = false;
SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_log = nullptr;

void report(DWORD state) {
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, 0, NO_ERROR, 0, 0, 0};
    if (state == SERVICE_RUNNING && g_accept_stop) status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    SetServiceStatus(g_status, &status);
}

void log(const char16_t* text) {
    LPCWSTR strings[] = {text};
    ReportEventW(g_log, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
}

DWORD handler(DWORD control, DWORD, LPVOID, LPVOID) {
    if (control == SERVICE_CONTROL_STOP) {
        report(SERVICE_STOP_PENDING);
        std::lock_guard guard(g_lock);
        g_stop = true;
        g_stopped.notify_all();
    }
    return NO_ERROR;
}

void service_main(DWORD, LPWSTR* argv) {
    g_status = RegisterServiceCtrlHandlerExW(argv[0], handler, nullptr);
    if (g_status == nullptr) return;
    std::ofstream(quor::win::machine_root() / "service.pid") << ::getpid() << "\n";
    report(SERVICE_RUNNING);
    std::printf("service output\n");
    std::fflush(stdout);
    log(u"running");
    std::unique_lock guard(g_lock);
    g_stopped.wait(guard, [] { return g_stop; });
    log(u"stopping");
    report(SERVICE_STOPPED);
}

}  // namespace

// The manager waits on its start pipe until the child below lets it go.
int leave_early() {
    const auto root = quor::win::machine_root();
    std::ofstream(root / "early.pid") << ::getpid() << "\n";
    if (::fork() == 0) {
        ::setsid();  // out of the program's session, so that its id is free once it is reaped
        for (int i = 0; i < 1000 && !std::filesystem::exists(root / "release"); ++i) ::usleep(10000);
        ::_exit(0);
    }
    return 5;
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-stop") == 0) g_accept_stop = false;
        if (std::strcmp(argv[i], "--leave-early") == 0) return leave_early();
    }
    g_log = RegisterEventSourceW(nullptr, u"QuorTestService");
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(u"QuorTestService"), service_main}, {nullptr, nullptr}};
    const BOOL dispatched = StartServiceCtrlDispatcherW(table);
    const DWORD error = GetLastError();
    DeregisterEventSource(g_log);
    if (!dispatched) return error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT ? 3 : 4;
    return 0;
}
