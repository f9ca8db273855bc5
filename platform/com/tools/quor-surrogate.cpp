// quor-surrogate: hosts in-process classes for remote clients.
//
//   quor-surrogate
//
// Serves remote access as the machine's settings say (remote_access.h):
// when it is off, says so and ends with 0; else it prints
// "listening on <address>:<port>" and serves until SIGINT or SIGTERM. The
// classes it hosts reach the objects of the installation's other
// processes through the shared running object table. Exit codes: 0 done,
// 1 bad command line, 2 remote access could not start.
#include <signal.h>

#include <cstdio>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/format_message.h"
#include "platform/com/marshal.h"
#include "platform/com/remote_access.h"

namespace {

void block_stop_signals(sigset_t& signals) {
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts: only sigwait takes them
}

std::string error_text(HRESULT result) {
    const auto text = quor::com::format_message(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                                static_cast<DWORD>(result));
    std::string utf8 = text ? quor::com::to_utf8(*text) : std::string();
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r')) utf8.pop_back();
    return utf8;
}

}  // namespace

int main(int argc, char**) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: quor-surrogate\n");
        return 1;
    }
    sigset_t signals;
    block_stop_signals(signals);
    const quor::com::RemoteAccessSettings settings = quor::com::remote_access_settings();
    if (!settings.enabled) {
        std::printf("quor-surrogate: remote access is off\n");
        return 0;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    quor::com::share_running_object_table();
    int status = 0;
    {
        quor::com::RemoteAccessServer server;
        if (const HRESULT started = server.Start(settings); FAILED(started)) {
            std::fprintf(stderr, "quor-surrogate: remote access could not start (0x%08X) %s\n",
                         static_cast<unsigned>(started), error_text(started).c_str());
            status = 2;
        } else {
            std::printf("listening on %s:%u\n", settings.address.c_str(), static_cast<unsigned>(server.Port()));
            std::fflush(stdout);
            int received = 0;
            sigwait(&signals, &received);
        }
    }
    CoUninitialize();
    return status;
}
