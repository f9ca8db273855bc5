// A second process for the tests of platform/win: each command does one
// thing another process would do and reports through its exit code or a
// file the test names.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/sync.h"
#include "platform/win/system_info.h"
#include "platform/win/tests/peer/peer_protocol.h"
#include "platform/win/thread.h"
#include "platform/win/window.h"
#include "platform/win/window_bus.h"

namespace {

using Args = std::vector<std::string>;
using namespace quor::win::testing;

// Writes `text` to `path` by rename, so the test never reads half of it.
void report(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp";
    std::ofstream(temporary) << text;
    std::rename(temporary.c_str(), path.c_str());
}

int wait_code(DWORD result) {
    switch (result) {
    case WAIT_OBJECT_0: return 0;
    case WAIT_ABANDONED_0: return 1;
    case WAIT_TIMEOUT: return 2;
    default: return 3;
    }
}

// hold-mutex <name> <ready-file>: takes the named mutex, says so, and holds
// it until killed.
int hold_mutex(const Args& args) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, args[0].c_str());
    if (mutex == nullptr) return 10;
    DWORD result = WaitForSingleObject(mutex, INFINITE);
    report(args[1], std::to_string(result));
    Sleep(INFINITE);
    return 0;
}

// try-mutex <name> <milliseconds>: waits for the named mutex and releases it;
// exits with 0 taken, 1 abandoned, 2 timed out, 3 failed.
int try_mutex(const Args& args) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, args[0].c_str());
    if (mutex == nullptr) return 10;
    DWORD result = WaitForSingleObject(mutex, static_cast<DWORD>(std::stoul(args[1])));
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) ReleaseMutex(mutex);
    return wait_code(result);
}

int exit_with(const Args& args) { return std::stoi(args[0]); }

// check-env <name> <value>: 0 when the variable has that value.
int check_env(const Args& args) {
    const char* value = std::getenv(args[0].c_str());
    return value != nullptr && args[1] == value ? 0 : 1;
}

// set-clock <year>: sets the machine clock to 2 January of that year.
int set_clock(const Args& args) {
    const SYSTEMTIME wanted{static_cast<WORD>(std::stoi(args[0])), 1, 0, 2, 0, 0, 0, 0};
    return SetLocalTime(&wanted) ? 0 : 1;
}

int own_group(const Args&) { return ::getpgrp() == ::getpid() ? 0 : 1; }

int sleep_forever(const Args&) {
    Sleep(INFINITE);
    return 0;
}

// ---- Windows ----------------------------------------------------------------

HWND g_report = nullptr;

void send_report(ULONG_PTR kind, const std::string& text) {
    COPYDATASTRUCT record{kind, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    SendMessage(g_report, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

// Reports what it gets; answers a WM_COPYDATA record with its dwData + 1.
LRESULT CALLBACK echo_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
        const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        const auto* bytes = static_cast<const char*>(record->lpData);
        send_report(kCopyData, std::to_string(record->dwData) + " " + std::string(bytes, bytes + record->cbData));
        return static_cast<LRESULT>(record->dwData + 1);
    }
    if (message >= WM_USER || message == WM_POWERBROADCAST) {
        send_report(kMessage, std::to_string(message) + " " + std::to_string(wparam) + " " + std::to_string(lparam));
        return message == WM_POWERBROADCAST ? TRUE : 0;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProc(window, message, wparam, lparam);
}

HWND open_echo_window(const Args& args) {
    g_report = FindWindowA(kReportClass, args[1].c_str());
    if (g_report == nullptr) return nullptr;
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = echo_procedure;
    window_class.lpszClassName = kEchoClass;
    RegisterClassA(&window_class);
    HWND window = CreateWindowExA(0, kEchoClass, args[0].c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window != nullptr) send_report(kReady, std::to_string(reinterpret_cast<std::uintptr_t>(window)));
    return window;
}

// echo-window <title> <report-title>: a window that reports what it gets
// to the test's report window, until it is closed.
int echo_window(const Args& args) {
    if (open_echo_window(args) == nullptr) return 10;
    MSG message;
    while (GetMessage(&message, nullptr, 0, 0) > 0) DispatchMessage(&message);
    return 0;
}

// hang-window <title> <report-title>: a window whose thread never looks at its messages.
int hang_window(const Args& args) {
    if (open_echo_window(args) == nullptr) return 10;
    Sleep(INFINITE);
    return 0;
}

// send-copydata <class> <title> <dwData> <size>: sends a record of the test
// pattern; 0 when the window answered dwData + 1.
int send_copydata(const Args& args) {
    HWND window = FindWindowA(args[0].c_str(), args[1].c_str());
    if (window == nullptr) return 2;
    ULONG_PTR tag = std::stoull(args[2]);
    std::vector<BYTE> bytes(std::stoul(args[3]));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = pattern_byte(i);
    COPYDATASTRUCT record{tag, static_cast<DWORD>(bytes.size()), bytes.data()};
    DWORD_PTR result = 0;
    if (!SendMessageTimeout(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_NORMAL, 10000, &result))
        return 3;
    return result == tag + 1 ? 0 : 1;
}

// register-message <name> <number|->: 0 when the name has that number (any, for -).
int register_message(const Args& args) {
    UINT number = RegisterWindowMessageA(args[0].c_str());
    if (number == 0) return 2;
    return args[1] == "-" || std::to_string(number) == args[1] ? 0 : 1;
}

// post-as-user <hwnd> <uid>: reaches every bus socket first, then becomes
// another user and posts WM_USER to the window from there.
int post_as_user(const Args& args) {
    auto bus = quor::win::bus::Bus::current([](quor::win::bus::Datagram, const quor::win::bus::Sender&) {});
    if (bus == nullptr) return 2;
    quor::win::bus::Datagram datagram;
    datagram.kind = quor::win::bus::Kind::post;
    datagram.window = std::stoull(args[0]);
    datagram.message = WM_USER;
    auto encoded = quor::win::bus::encode(datagram);
    std::vector<int> sockets;
    for (const auto& path : bus->others()) {
        int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) sockets.push_back(fd);
    }
    uid_t uid = static_cast<uid_t>(std::stoul(args[1]));
    if (::setresuid(uid, uid, uid) != 0) return 3;
    for (int fd : sockets) [[maybe_unused]] auto sent = ::send(fd, encoded.bytes.data(), encoded.bytes.size(), 0);
    return sockets.empty() ? 4 : 0;
}

struct Command {
    const char* name;
    std::size_t arguments;
    std::function<int(const Args&)> run;
};

const Command kCommands[] = {
    {"hold-mutex", 2, hold_mutex}, {"try-mutex", 2, try_mutex},   {"exit", 1, exit_with},
    {"check-env", 2, check_env},   {"own-group", 0, own_group}, {"sleep", 0, sleep_forever},
    {"set-clock", 1, set_clock},
    {"echo-window", 2, echo_window}, {"hang-window", 2, hang_window}, {"send-copydata", 4, send_copydata},
    {"register-message", 2, register_message}, {"post-as-user", 2, post_as_user},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    Args args(argv + 2, argv + argc);
    for (const auto& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0 && args.size() == command.arguments) return command.run(args);
    }
    std::fprintf(stderr, "test peer: unknown command %s\n", argv[1]);
    return 64;
}
