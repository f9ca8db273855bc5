#include "instruments/transport/link/console/console_server_task.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "instruments/transport/framework/trace.h"
#include "instruments/transport/link/console/console_host.h"
#include "instruments/transport/link/console/console_session.h"
#include "instruments/transport/link/console/console_settings.h"

ConsoleServerTask::ConsoleServerTask(ConsoleHost& console, DWORD first_login_delay, DWORD longest_login_delay)
    : console_(console), first_login_delay_(first_login_delay), longest_login_delay_(longest_login_delay) {
    thread_ = std::thread([this] { Run(); });
}

ConsoleServerTask::~ConsoleServerTask() { Stop(); }

void ConsoleServerTask::Stop() {
    {
        std::lock_guard guard(sockets_lock_);
        stopping_ = true;
        // The thread closes them itself; shutting down wakes its accept and receive.
        if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint16_t ConsoleServerTask::WaitListening(DWORD milliseconds) const {
    std::unique_lock hold(sockets_lock_);
    changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return listen_settled_; });
    return port_;
}

void ConsoleServerTask::Run() {
    pthread_setname_np(pthread_self(), "ConsoleServer");
    running_ = true;
    if (OpenListener()) {
        while (true) {
            WaitLoginDelay();
            const int listener = [this] {
                std::lock_guard guard(sockets_lock_);
                return stopping_ ? -1 : listener_;
            }();
            if (listener < 0) break;
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                break;
            }
            Serve(client);
        }
    }
    {
        std::lock_guard guard(sockets_lock_);
        CloseSocket(listener_);
        listen_settled_ = true;
    }
    changed_.notify_all();
    running_ = false;
}

bool ConsoleServerTask::OpenListener() {
    const ConsoleSettings settings = ReadConsoleSettings();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings.port);
    if (::inet_pton(AF_INET, settings.address.c_str(), &address.sin_addr) != 1) {
        TraceError("Console: ConsoleAddress \"%s\" is no IPv4 address", settings.address.c_str());
        return false;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (listener < 0) return false;
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        TraceError("Console: cannot listen on %s port %u (%d)", settings.address.c_str(), settings.port, errno);
        ::close(listener);
        return false;
    }
    {
        std::lock_guard guard(sockets_lock_);
        listener_ = listener;
        if (stopping_) ::shutdown(listener_, SHUT_RDWR);
        port_ = ntohs(address.sin_port);
        listen_settled_ = true;
    }
    changed_.notify_all();
    return true;
}

void ConsoleServerTask::Serve(int client) {
    {
        std::lock_guard guard(sockets_lock_);
        client_ = client;
        if (stopping_) ::shutdown(client_, SHUT_RDWR);
    }
    bool logged_in = false;
    bool refused = false;
    {
        ConsoleSession session(client, console_);
        try {
            logged_in = session.Login();
            refused = !logged_in;
            if (logged_in) session.Run();
        } catch (const std::exception& error) {
            Trace(1, "Console: session ended: %s", error.what());
        }
    }
    if (logged_in) login_delay_ = 0;
    if (refused) login_delay_ = login_delay_ == 0 ? first_login_delay_ : std::min(login_delay_ * 2, longest_login_delay_);
    std::lock_guard guard(sockets_lock_);
    CloseSocket(client_);
}

void ConsoleServerTask::CloseSocket(int& socket) {
    if (socket >= 0) ::close(socket);
    socket = -1;
}

void ConsoleServerTask::WaitLoginDelay() {
    if (login_delay_ == 0) return;
    std::unique_lock hold(sockets_lock_);
    changed_.wait_for(hold, std::chrono::milliseconds(login_delay_), [this] { return stopping_; });
}
